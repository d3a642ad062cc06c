/*
 * Each public function parses the text into a libxml2 tree, copies what it needs into plain C++
 * values and frees the tree before returning, so no result points into it. Names are compared
 * without any namespace prefix.
 */
#include "pack_list_xml.h"

#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

bool named(const xmlNode *node, const char *name)
{
	return node->type == XML_ELEMENT_NODE &&
	    std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

std::optional<std::vector<std::string>> items_of(const xmlNode *root)
{
	if (root == nullptr || !named(root, "SMandatoryPacksData"))
		return std::nullopt;
	std::vector<std::string> items;
	int paths = 0;
	for (const xmlNode *node = root->children; node; node = node->next) {
		if (node->type != XML_ELEMENT_NODE)
			continue;
		// The counter rises only for a Paths element, so a second one makes it 2 and is refused
		// here; having none is caught after the loop.
		if (!named(node, "Paths") || ++paths > 1)
			return std::nullopt;
		for (const xmlNode *item = node->children; item; item = item->next) {
			if (item->type != XML_ELEMENT_NODE)
				continue;
			if (!named(item, "Item"))
				return std::nullopt;
			// The content includes text of nested elements and is a fresh allocation, which must
			// go back through xmlFree.
			xmlChar *text = xmlNodeGetContent(item);
			items.emplace_back(reinterpret_cast<const char *>(text));
			xmlFree(text);
		}
	}
	if (paths != 1)
		return std::nullopt;
	return items;
}

bool nests(const xmlNode *node, int paths_above)
{
	for (const xmlNode *child = node->children; child; child = child->next) {
		if (named(child, "SMandatoryPacksData") || (named(child, "Paths") && paths_above > 0))
			return true;
		// Going down through Paths adds 1: in Paths/x/Paths, x is searched with 1, so the inner
		// Paths matches.
		if (nests(child, paths_above + named(child, "Paths")))
			return true;
	}
	return false;
}

xmlDoc *parse(const std::string &document)
{
	return xmlReadMemory(document.data(), static_cast<int>(document.size()),
	    "dlclist.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

} // namespace

std::optional<std::string> root_element_name(const std::string &document)
{
	xmlDoc *doc = parse(document);
	if (doc == nullptr)
		return std::nullopt;
	const xmlNode *root = xmlDocGetRootElement(doc);
	std::optional<std::string> name;
	if (root != nullptr)
		name = reinterpret_cast<const char *>(root->name);
	xmlFreeDoc(doc);
	return name;
}

std::optional<std::vector<std::string>> pack_list_items(const std::string &document)
{
	xmlDoc *doc = parse(document);
	if (doc == nullptr)
		return std::nullopt;
	auto items = items_of(xmlDocGetRootElement(doc));
	xmlFreeDoc(doc);
	return items;
}

// A document that does not parse also gives false.
bool nests_opening_elements(const std::string &document)
{
	xmlDoc *doc = parse(document);
	if (doc == nullptr)
		return false;
	const xmlNode *root = xmlDocGetRootElement(doc);
	bool nested = root != nullptr && nests(root, 0);
	xmlFreeDoc(doc);
	return nested;
}
