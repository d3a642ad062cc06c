#ifndef TESTS_PACK_LIST_XML_H
#define TESTS_PACK_LIST_XML_H

#include <optional>
#include <string>
#include <vector>

// Reads a pack list with a real XML parser: the texts of the Item elements
// of SMandatoryPacksData/Paths, in order, or nothing if the document is not
// well-formed or not shaped so.
std::optional<std::vector<std::string>> pack_list_items(const std::string &document);

// The name of the root element of a well-formed document, or nothing if
// the document is not well-formed.
std::optional<std::string> root_element_name(const std::string &document);

// Whether a well-formed document holds its opening elements twice, one
// inside the other: an SMandatoryPacksData below the root, or a Paths
// inside a Paths.
bool nests_opening_elements(const std::string &document);

#endif
