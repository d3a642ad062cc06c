// The checks on bytes alone: working lists, entry templates and folder
// names, each row what the tool is given and what it must say.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

#include <gtest/gtest.h>

#include "entry_rules.h"
#include "list_checker.h"
#include "pack_list_xml.h"
#include "refusals.h"

namespace {

const std::string head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SMandatoryPacksData>\n"
    "        <Paths>\n";
// Two lines that close what head opened. Rows use them to show a list closed too early; the
// comparison with the parser uses them to complete a list into a whole document.
const std::string closing_lines = "        </Paths>\n</SMandatoryPacksData>\n";

// The name goes in as it is, with nothing escaped, so entry("R&D") makes a line with a raw
// ampersand, which a row below relies on. The indent is sixteen spaces wide, and the random runs
// below cut off exactly that many to make a line in the game's style.
std::string entry(const std::string &name)
{
	return "                <Item>dlcpacks:/" + name + "/</Item>\n";
}

// The verdict on a list fed in blocks of block bytes, as the tool reads it.
maybe_problem judge_list(const std::string &list, std::size_t block = 1 << 20)
{
	// The last block is cut to what is left of the list. An empty list feeds nothing at all, so
	// its verdict comes from finish alone. A block of 0 would loop without end.
	list_checker checker;
	for (std::size_t at = 0; at < list.size(); at += block)
		checker.feed(list.data() + at, std::min(block, list.size() - at));
	return checker.finish();
}

// Turns a verdict into one string, the problem and its advice joined by "; ", so that a row can
// hold both in one literal and a failed comparison prints them whole.
std::string shown(const maybe_problem &f)
{
	return f ? problem_text(*f) + "; " + f->advice : "accepted";
}

// One list and the exact words that it must get. The title also becomes the test's name, with
// anything but letters and digits turned into "_", so two titles must differ in more than their
// punctuation.
struct list_case {
	const char *title;
	std::string list;
	// What the tool says, "accepted" where it takes the list.
	std::string verdict;
};

// GoogleTest finds this overload by the argument's type and prints the title with it; without it a
// failure would dump the row's raw bytes. It has to stand in the namespace of list_case to be
// found.
void PrintTo(const list_case &c, std::ostream *os)
{
	*os << c.title;
}

// Advice that several rows end in stands here once, so that a change of the tool's wording is made
// in one place. The same goes for the two below.
const std::string list_advice = "put your game's dlclist.xml in it without its two closing lines";
const std::string closing_advice =
    "delete its closing lines </Paths> and </SMandatoryPacksData>, install adds them itself";

const std::string tag_advice = "correct that tag or delete it";

// SMandatoryPacksData and Paths, then depth more elements inside, closed.
std::string nested(int depth)
{
	std::string list = head;
	for (int i = 0; i < depth; i++)
		list += "<d>\n";
	for (int i = 0; i < depth; i++)
		list += "</d>\n";
	return list;
}

// As nested, with inside standing at the deepest place.
std::string nested_around(int depth, const std::string &inside)
{
	std::string list = head;
	for (int i = 0; i < depth; i++)
		list += "<d>\n";
	list += inside;
	for (int i = 0; i < depth; i++)
		list += "</d>\n";
	return list;
}

// Gives " a0='v' a1='v'" and so on: the leading space lets the text follow a tag's name directly,
// and the numbers keep the names apart, so that a row which wants a repeated name has to add one,
// as the row with a second a0 does.
std::string attributes(int n)
{
	std::string text;
	for (int i = 0; i < n; i++)
		text += " a" + std::to_string(i) + "='v'";
	return text;
}

// The game's own pack list, as it opens and as it closes.
const std::string game_list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SMandatoryPacksData>\n"
    "\t<Paths>\n\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n\t\t<Item>platform:/dlcPacks/mpChristmas/</Item>\n";
const std::string closing_lines_of_game = "\t</Paths>\n</SMandatoryPacksData>\n";

// A function rather than a constant, since the rows are handed to GoogleTest by value. The rows
// use head, game_list and the advice strings of this file, which stand above and are set up before
// the suite below is registered.
std::vector<list_case> list_cases()
{
	const std::string body = head + entry("one") + entry("two");
	return {
	    {"the shipped head", head, "accepted"},
	    {"entries", body, "accepted"},
	    {"no final line end", body.substr(0, body.size() - 1), "accepted"},
	    {"CR LF", "<?xml version='1.0'?>\r\n<SMandatoryPacksData>\r\n<Paths>\r\n", "accepted"},
	    {"byte order mark, comments, PIs",
	        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- packs -->\n<?pi x?>\n<SMandatoryPacksData>\n"
	        "<!-- <Paths/> --><Paths>\n<?pi?>", "accepted"},
	    {"attributes", "<SMandatoryPacksData a=\"1\" b = '>'\n><Paths c='/>'>", "accepted"},
	    {"references", head + "<Item>R&amp;D &lt;&gt;&quot;&apos; &#233; &#xE9; &#x1F600;</Item>\n",
	        "accepted"},
	    {"CDATA", head + "<![CDATA[ <&]] ]]>\n", "accepted"},
	    {"other elements and Paths opened again",
	        "<SMandatoryPacksData><Other x='1'/><Paths><Item/></Paths>\n<Paths>\n", "accepted"},
	    {"text in any script and a tab", head + "\t\xce\xb1\xd0\xb6\xe5\x90\x8d\xf0\x9f\x98\x80 ] ]]\n",
	        "accepted"},
	    {"names beyond ASCII", "<SMandatoryPacksData><\xc3\xa9l\xc3\xa9ment/><Paths>", "accepted"},
	    {"a DEL", head + "\x7f", "accepted"},
	    {"brackets on both sides of a tag", head + "]<b/>]>\n", "accepted"},

	    {"empty", "", "is empty; " + list_advice},
	    {"blank", "\xEF\xBB\xBF \r\n\n\t", "is empty; " + list_advice},
	    {"UTF-16 with its mark", std::string("\xFF\xFE<\0S\0", 6), "is saved in UTF-16; save it as UTF-8"},
	    {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0S", 6), "is saved in UTF-16; save it as UTF-8"},
	    {"UTF-16 without a mark", std::string("<\0S\0M\0", 6), "is saved in UTF-16; save it as UTF-8"},
	    {"UTF-32", std::string("\xFF\xFE\0\0<\0\0\0", 8), "is saved in UTF-32; save it as UTF-8"},
	    {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<SMandatoryPacksData><Paths>",
	        "names the encoding ISO-8859-1 in its XML declaration on line 1; "
	        "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there"},
	    {"utf8, which some parsers do not know", "<?xml version=\"1.0\" encoding=\"utf8\"?>\n"
	        "<SMandatoryPacksData><Paths>",
	        "names the encoding utf8 in its XML declaration on line 1; "
	        "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there"},
	    {"a declaration spanning lines, its fault on the third", "<?xml\nversion=\"1.0\"\r\n"
	        "encodng=\"UTF-8\"?>\n<SMandatoryPacksData><Paths>",
	        "holds an XML declaration on line 3 that is not well-formed; "
	        "make it <?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
	    {"a declaration spanning lines, its encoding after a blank line", "<?xml version=\"1.0\"\n\n"
	        "  encoding=\"latin1\"\n?>\n<SMandatoryPacksData><Paths>",
	        "names the encoding latin1 in its XML declaration on line 3; "
	        "install writes UTF-8: save it as UTF-8, with encoding=\"UTF-8\" there"},
	    {"a declaration that does not end", "<?xml version=\"1.0\" encoding=\"UTF-8\"\n",
	        "holds an XML declaration on line 1 that does not end; end it with ?>"},
	    {"a declaration that does not end, far from its start", "<?xml version=\"1.0\"\n" +
	        std::string(2000, 'v'), "holds an XML declaration on line 1 that does not end; end it with ?>"},
	    {"a long name that closes nothing", "</" + std::string(50000, 'n') + ">",
	        "holds </" + std::string(32, 'n') + "... (50000 bytes)> on line 1, which closes nothing; "
	        "delete it"},
	    {"a long name cut before a character, not inside it", [] {
	         // The single-byte "x" puts the two-byte characters at odd offsets, so that a cut at
	         // byte 32 would fall inside one. The name has 1 + 2 * 24,999 = 49,999 bytes, one
	         // short of the longest name taken, so that the refusal is about the tag that closes
	         // nothing and not about its length.
	         std::string name = "x";
	         for (int i = 0; i < 24999; i++)
	             name += "\xc3\xa9";
	         return "</" + name + ">";
	     }(), [] {
	         // What is left after the cut moves back from 32 to 31 bytes: the "x" and fifteen
	         // characters of two bytes.
	         std::string shown = "x";
	         for (int i = 0; i < 15; i++)
	             shown += "\xc3\xa9";
	         return "holds </" + shown + "... (49999 bytes)> on line 1, which closes nothing; delete it";
	     }()},
	    {"a long reference", head + "<Item>&" + std::string(49000, 'r') + "\xc3\xa9r;</Item>\n",
	        "holds &" + std::string(32, 'r') + "... (49003 bytes); on line 4, an entity that XML "
	        "does not define; write its \"&\" as &amp;"},
	    {"a broken declaration", "<?xml encoding=\"UTF-8\"?><SMandatoryPacksData><Paths>",
	        "holds an XML declaration on line 1 that is not well-formed; "
	        "make it <?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
	    {"a declaration not at the start", "\n<?xml version=\"1.0\"?><SMandatoryPacksData><Paths>",
	        "holds an XML declaration on line 2 that is not at its start; "
	        "delete it, or move it to the very start"},
	    {"a DOCTYPE", "<!DOCTYPE x>\n<SMandatoryPacksData><Paths>",
	        "holds a DOCTYPE on line 1, which a pack list does not have; delete it"},
	    {"text before the root", "packs:\n" + head, "holds text before <SMandatoryPacksData> on line 1; " + list_advice},
	    {"another root", "<Paths>\n", "begins with <Paths> on line 1, not with <SMandatoryPacksData>; " + list_advice},
	    {"no Paths", "<SMandatoryPacksData>\n", "does not begin with <SMandatoryPacksData> and <Paths>; " + list_advice},
	    {"a declaration and a comment alone", "<?xml version=\"1.0\"?>\n<!-- the game's packs -->\n",
	        "does not begin with <SMandatoryPacksData> and <Paths>; " + list_advice},
	    {"Paths closed in the head", "<SMandatoryPacksData>\n<Paths/>\n",
	        "closes <Paths> on line 2, before the end of the list; delete what closes it there, install closes it itself"},
	    {"Paths closed at the end", body + "        </Paths>\n",
	        "closes <Paths> on line 6, before the end of the list; delete what closes it there, install closes it itself"},
	    {"the whole pack list pasted", body + closing_lines,
	        "closes <SMandatoryPacksData> on line 7, before the end of the list; " + closing_advice},
	    {"closing lines pasted with a comment after them", body + closing_lines + "<!-- end -->\n",
	        "closes <SMandatoryPacksData> on line 7, before the end of the list; " + closing_advice},
	    {"half an entry line left", body + "                <Item>dlcpacks:/thr\n" + entry("four"),
	        "leaves open the <Item> that begins on line 6; close it with </Item> or delete it"},
	    {"Paths closed by a \"/>\" on a line of its own", "<SMandatoryPacksData>\n<Paths\n\n/>\n",
	        "closes <Paths> on line 4, before the end of the list; delete what closes it there, "
	        "install closes it itself"},
	    {"elements left open where Paths is missing", "<SMandatoryPacksData>\n<a>\n<b>\n<c>\n",
	        "leaves open the <c> that begins on line 4; close it with </c> or delete it"},
	    {"a closing tag left", body + "ee/</Item>\n",
	        "closes <Paths>, opened on line 3, with </Item> on line 6; make that tag </Paths> or delete it"},
	    {"a closing tag with nothing to close", "</Paths>\n",
	        "holds </Paths> on line 1, which closes nothing; delete it"},
	    {"an element closed by another's tag", head + "<Item>a</Itme>\n",
	        "closes <Item>, opened on line 4, with </Itme> on line 4; make that tag </Item> or delete it"},
	    {"a fault after the tool's own lines", body + entry("three") + entry("four") + "&\n",
	        "holds an \"&\" on line 8 that starts no reference; write it as &amp;"},
	    {"a fault after the game's lines and CR LF", head + "\t\t<Item>a</Item>\r\n\t\t<Item>b</Item>\r\n"
	        "\t\t<Item>c</Item>\n\r\n\t\t<Item>d</Item>\r&\n",
	        "holds an \"&\" on line 9 that starts no reference; write it as &amp;"},
	    {"a fault inside one of the tool's own lines", body + entry("three") + entry("fo]]>ur"),
	        "holds \"]]>\" on line 7, which XML does not allow in text; write its > as &gt;"},
	    {"a raw ampersand", head + entry("R&D"),
	        "holds an \"&\" on line 4 that starts no reference; write it as &amp;"},
	    {"an undefined entity", head + "<Item>&eacute;</Item>\n",
	        "holds &eacute; on line 4, an entity that XML does not define; write its \"&\" as &amp;"},
	    {"a reference to NUL", head + "&#0;\n",
	        "holds a character reference on line 4 to a character that XML does not allow; delete it"},
	    {"a reference cut short", head + "&amp",
	        "is cut short on line 4, in the middle of a reference; put your game's whole dlclist.xml in it again, without its two closing lines"},
	    {"a less-than sign", head + "<Item>a < b</Item>\n",
	        "holds a \"<\" on line 4 that starts no tag; write it as &lt;"},
	    {"]]> in text", head + "a]]>b\n",
	        "holds \"]]>\" on line 4, which XML does not allow in text; write its > as &gt;"},
	    {"a comment left open", head + "<!-- old\n" + entry("x"),
	        "leaves open the comment that begins on line 4; end it with -->"},
	    {"-- inside a comment", head + "<!-- a -- b -->\n",
	        "holds \"--\" inside a comment on line 4; delete it, or end the comment with -->"},
	    {"a CDATA section left open", head + "<![CDATA[ x\n",
	        "leaves open the CDATA section that begins on line 4; end it with ]]>"},
	    {"a tag cut short", "<SMandatoryPacksData>\n<Pa",
	        "is cut short on line 2, in the middle of a tag; put your game's whole dlclist.xml in it again, without its two closing lines"},
	    {"a tag left open before the last line", "<SMandatoryPacksData>\n<Paths\n a='1'",
	        "ends inside the tag that begins on line 2; finish that tag or delete it"},
	    {"an Item cut short", head + "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n\t\t<Item>platform:/dlcP",
	        "is cut short on line 5, inside <Item>; put your game's whole dlclist.xml in it again, without its two closing lines"},
	    {"an Item cut short after its tag", head + "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n\t\t<Item>",
	        "is cut short on line 5, inside <Item>; put your game's whole dlclist.xml in it again, without its two closing lines"},
	    {"an attribute without quotes", "<SMandatoryPacksData a=1><Paths>",
	        "holds the attribute a without quotes on line 1; put its value in quotes"},
	    {"an attribute twice", "<SMandatoryPacksData a='1' a='2'><Paths>",
	        "holds the attribute a twice in one tag on line 1; delete one of them"},
	    {"a control character", head + "a\x01\n",
	        "holds the control character 0x01 on line 4, which XML does not allow; delete it"},
	    {"a Ctrl-Z", head + entry("a") + "\x1a" + entry("b"),
	        "holds a Ctrl-Z (control character 0x1A) on line 5, which XML does not allow; delete it"},
	    {"a byte of another code page", head + "<Item>dlcpacks:/caf\xe9/</Item>\n",
	        "holds the byte 0xE9 on line 4, which is not UTF-8; save it as UTF-8"},
	    {"a character cut off at the end", head + "caf\xc3",
	        "holds the byte 0xC3 on line 4, which is not UTF-8; save it as UTF-8"},
	    {"U+FFFF", head + "\xef\xbf\xbf",
	        "holds the character U+FFFF on line 4, which XML does not allow; delete it"},

	    // XML's edges, as libxml2 draws them.
	    {"a name as long as a name may be", head + "<" + std::string(50000, 'n') + "/>\n", "accepted"},
	    {"a name longer", head + "<" + std::string(50001, 'n') + "/>\n",
	        "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"a closing tag's name longer", head + "<a>x</" + std::string(50001, 'n') + ">\n",
	        "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"each side of a prefix as long", head + "<" + std::string(50000, 'p') + ":" +
	        std::string(50000, 'n') + "/>\n", "accepted"},
	    {"a local part longer", head + "<p:" + std::string(50001, 'n') + "/>\n",
	        "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"an attribute's name longer", head + "<a " + std::string(50001, 'n') + "='1'/>\n",
	        "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"a plain tag's attribute name longer", head + "<a " + std::string(50001, 'n') +
	        "=\"\"></a>\n", "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"a plain tag's attribute name as long", head + "<a " + std::string(50000, 'n') +
	        "=\"\"></a>\n", "accepted"},
	    {"a reference's name longer", head + "&" + std::string(50001, 'a') + ";\n",
	        "holds a reference on line 4 with a name longer than 50000 bytes; "
	        "correct that reference or delete it"},
	    {"what follows the root's end tag", "<SMandatoryPacksData><Paths></Paths></SMandatoryPacksData>>\n<>\n",
	        "closes <SMandatoryPacksData> on line 1, before the end of the list; " + closing_advice},
	    {"a declaration in capitals", "<?XML version=\"1.0\"?>\n<SMandatoryPacksData>\n<Paths>\n",
	        "holds <?XML on line 1, a name that XML keeps for its declaration <?xml; write it as <?xml"},
	    {"a NUL after the first \"<\"", std::string("<\0SMandatoryPacksData>\n<Paths>\n", 31),
	        "holds the control character 0x00 on line 1, which XML does not allow; delete it"},
	    {"a declaration of 1,024 bytes besides its white space", "<?xml version=\"1." +
	        std::string(1012, '0') + "\"  ?>\n<SMandatoryPacksData>\n<Paths>\n", "accepted"},
	    {"a declaration of 1,025", "<?xml version=\"1." + std::string(1013, '0') +
	        "\"  ?>\n<SMandatoryPacksData>\n<Paths>\n",
	        "holds an XML declaration on line 1 that does not end; end it with ?>"},
	    {"a declaration after blank lines", "\n\n<?xml version=\"1.0\"?>\n<SMandatoryPacksData>\n<Paths>\n",
	        "holds an XML declaration on line 3 that is not at its start; "
	        "delete it, or move it to the very start"},
	    {"empty elements", head + "<a/><b/>\n<Item/>\n", "accepted"},
	    {"an empty element closing Paths", head + "</Paths><c/>\n",
	        "closes <Paths> on line 4, before the end of the list; "
	        "delete what closes it there, install closes it itself"},
	    {"a target longer", head + "<?" + std::string(50001, 'n') + " x?>\n",
	        "holds a tag on line 4 with a name longer than 50000 bytes; " + tag_advice},
	    {"elements 257 deep", nested(255), "accepted"},
	    {"elements 258 deep", nested(256),
	        "nests elements on line 259 more than 257 deep; correct its tags"},
	    {"an element of text alone 258 deep", nested_around(255, "<e>x</e>\n"),
	        "nests elements on line 259 more than 257 deep; correct its tags"},
	    {"lines of an Item alone 258 deep", nested_around(255, "<!-- deepest -->\n\t<Item>x</Item>\n"
	        "\t<Item>y</Item>\n"), "nests elements on line 260 more than 257 deep; correct its tags"},
	    {"a target followed by ?", head + "<?pi?x?>\n",
	        "holds a processing instruction on line 4 with no space after its name; "
	        "put a space after its name"},
	    {"a target followed by two question marks", head + "<?pi?\?>\n",
	        "holds a processing instruction on line 4 with no space after its name; "
	        "put a space after its name"},
	    {"much white space in the declaration", "<?xml version=\"1.0\"" + std::string(5000, ' ') +
	        "?>\n<SMandatoryPacksData><Paths>\n", "accepted"},
	    {"an @ in a tag", head + "<Item @>\n", "holds \"@\" in the tag on line 4; " + tag_advice},
	    {"an @ on a tag's first line", head + "<Item @\n a='1'\n b='2'>\n",
	        "holds \"@\" in the tag on line 4; " + tag_advice},
	    {"an @ on a tag's second line", head + "<Item\n @ a='1'\n b='2'>\n",
	        "holds \"@\" in the tag on line 5; " + tag_advice},
	    {"an @ on a tag's last line", head + "<Item\r\n a='1'\r\n b='2' @>\n",
	        "holds \"@\" in the tag on line 6; " + tag_advice},
	    {"an @ in a closing tag's last line", head + "<Item></Item\n\n@>\n",
	        "holds \"@\" in the tag on line 6; " + tag_advice},
	    {"a line end in a tag", head + "<Item/\n>\n",
	        "holds a line end (control character 0x0A) in the tag on line 4; " + tag_advice},
	    {"a CR in a tag", head + "<Item/\r>\n",
	        "holds a line end (control character 0x0D) in the tag on line 4; " + tag_advice},
	    {"lines ended by a CR alone", "<SMandatoryPacksData>\r<Paths>\r<Item>&x;</Item>\r",
	        "holds &x; on line 3, an entity that XML does not define; write its \"&\" as &amp;"},
	    {"mixed line ends", "<SMandatoryPacksData>\r\n<Paths>\r\n\n\r<Item>&x;</Item>\n",
	        "holds &x; on line 5, an entity that XML does not define; write its \"&\" as &amp;"},
	    {"a tag of as many attributes as one may hold", head + "<Item" + attributes(10000) + "/>\n",
	        "accepted"},
	    {"a tag of more", head + "<Item" + attributes(10001) + "/>\n",
	        "holds a tag on line 4 with more than 10000 attributes; " + tag_advice},
	    {"many attributes, one twice", head + "<Item" + attributes(5000) + " a0='x'/>\n",
	        "holds the attribute a0 twice in one tag on line 4; delete one of them"},

	    // The opening lines twice, as a pasted pack list brings them.
	    {"the game's list pasted below", head + game_list + closing_lines_of_game,
	        "holds the opening lines twice; delete lines 4 to 6, 9 and 10"},
	    {"the game's list pasted below without its closing lines", head + game_list + entry("x"),
	        "holds the opening lines twice; delete lines 4 to 6"},
	    {"the game's list pasted above", game_list + closing_lines_of_game + head + entry("x"),
	        "holds the opening lines twice; delete lines 6 to 10"},
	    {"the game's list nested, its declaration deleted",
	        head + game_list.substr(game_list.find('\n') + 1) + closing_lines_of_game + entry("x"),
	        "holds the opening lines twice; delete lines 4, 5, 8 and 9"},
	    {"a Paths inside a Paths", head + entry("x") + "<Paths>\n" + entry("y"),
	        "holds the opening lines twice; delete line 5"},
	    {"a Paths inside an element of Paths", head + "<a><Paths/></a>\n",
	        "holds the opening lines twice; delete line 4"},
	    {"a root inside the root", "<SMandatoryPacksData><Other/><SMandatoryPacksData/>\n<Paths>\n",
	        "holds the opening lines twice; delete line 1"},
	    {"a declaration twice", head + entry("x") + "<?xml version=\"1.0\"?>\n",
	        "holds the opening lines twice; delete line 5"},
	    {"a fault after a second set", head + game_list + "<Item>R&D</Item>\n",
	        "holds the opening lines twice; delete lines 4 to 6"},
	    {"the game's list pasted twice", game_list + game_list + entry("x"),
	        "holds the opening lines twice; delete lines 6 to 10, the second copy of the game's list"},
	    {"the game's list pasted twice, closed between", game_list + closing_lines_of_game + game_list,
	        "holds the opening lines twice; delete lines 6 to 12, the second copy of the game's list"},
	    {"a newer game list pasted below the entries", game_list + entry("x") + game_list +
	        "\t\t<Item>platform:/dlcPacks/mpHeist/</Item>\n" + entry("y"),
	        "holds the opening lines twice; delete lines 7 to 12, the second copy of the game's list"},
	    {"the second copy's opening lines deleted", game_list + game_list.substr(game_list.find("\t\t")),
	        "lists 2 of the game's packs twice, platform:/dlcPacks/mpBeach/ on lines 4 and 6 first; "
	        "delete lines 6 and 7, which list them again"},
	    {"one of the game's packs twice", game_list + entry("x") + "<Item>platform:/dlcPacks/mpBeach/</Item>\n",
	        "lists the game's pack platform:/dlcPacks/mpBeach/ twice, on lines 4 and 7; delete line 7"},
	    {"one of the game's packs three times", game_list + "<Item>platform:/dlcPacks/mpBeach/</Item>\n" +
	        entry("x") + "<Item>platform:/dlcPacks/mpBeach/</Item>\n",
	        "lists the game's pack platform:/dlcPacks/mpBeach/ more than twice, on lines 4 and 6 first; "
	        "delete lines 6 and 8, which list it again"},
	    {"the game's list three times, its opening lines deleted", game_list +
	        game_list.substr(game_list.find("\t\t")) + game_list.substr(game_list.find("\t\t")),
	        "lists 2 of the game's packs more than once, platform:/dlcPacks/mpBeach/ on lines 4 and 6 "
	        "first; delete lines 6 to 9, which list them again"},
	    {"a pack of the game's twice, then a fault", game_list + game_list.substr(game_list.find("\t\t")) + "&\n",
	        "lists 2 of the game's packs twice, platform:/dlcPacks/mpBeach/ on lines 4 and 6 first; "
	        "delete lines 6 and 7, which list them again"},
	    {"the tool's entries twice", game_list + entry("x") + entry("x"), "accepted"},
	    // Remembered are the first 4,096 of the game's packs, and their
	    // texts as far as 4,096 bytes: beyond, nothing is compared.
	    {"one of the game's packs twice after 4,096 others", head + [] {
	         // The names p0 to p4095 fill the 4,096 places, so "late" comes 4,097th and is not
	         // remembered. Its repeat right after it must pass for that reason, where a repeat of
	         // an earlier pack would be refused.
	         std::string items;
	         for (int i = 0; i < 4096; i++)
	             items += "<Item>platform:/dlcPacks/p" + std::to_string(i) + "/</Item>\n";
	         return items + "<Item>platform:/dlcPacks/late/</Item>\n<Item>platform:/dlcPacks/late/</Item>\n";
	     }(), "accepted"},
	    {"one of the first 4,096 twice, after them", head + [] {
	         std::string items;
	         for (int i = 0; i < 4100; i++)
	             items += "<Item>platform:/dlcPacks/p" + std::to_string(i) + "/</Item>\n";
	         return items + "<Item>platform:/dlcPacks/p4095/</Item>\n";
	     }(), "lists the game's pack platform:/dlcPacks/p4095/ twice, on lines 4099 and 4104; "
	        "delete line 4104"},
	    {"two long texts alike in their first 4,096 bytes", head + "<Item>" + std::string(4096, 'x') +
	        "a</Item>\n<Item>" + std::string(4096, 'x') + "b</Item>\n", "accepted"},
	    {"two long texts alike", head + "<Item>" + std::string(4096, 'x') + "</Item>\n<Item>" +
	        std::string(4096, 'x') + "</Item>\n", "lists the game's pack " + std::string(32, 'x') +
	        "... (4096 bytes) twice, on lines 4 and 5; delete line 5"},
	    {"an entry after the closing lines", body + closing_lines + entry("x"),
	        "closes <SMandatoryPacksData> on line 7, before the end of the list; " + closing_advice},
	    {"text after the closing lines", body + closing_lines + "x\n",
	        "closes <SMandatoryPacksData> on line 7, before the end of the list; " + closing_advice},

	    {"the game's shapes", head + "\t\t<Item>dlcpacks:/R&amp;D \xe5\x90\x8d/</Item>\r\n"
	        "\t\t<Item attr=\"&lt;v&#233;\">x</Item>\r\n<!-- \xc3\xa9 - x -->\r\n"
	        "<![CDATA[ <&] ]]>\r\n<?pi a ? b?>\r\n", "accepted"},
	};
}

// A fixture without state of its own: it serves to tie list_case to the tests below, and each row
// gets a checker made anew in judge_list.
class list : public testing::TestWithParam<list_case> {};

TEST_P(list, verdict)
{
	const list_case &c = GetParam();
	// The default block is 1 MiB, more than the longest list of the rows, so this first call feeds
	// the list in one piece. The small blocks that follow must give the same words and the same
	// line numbers.
	EXPECT_EQ(shown(judge_list(c.list)), c.verdict);
	// Blocks may end anywhere: in a tag, a reference, a character; and
	// the tool's own blocks, natively and on Windows, give one verdict.
	for (std::size_t block : {1, 2, 3, 7, 32 * 1024})
		EXPECT_EQ(shown(judge_list(c.list, block)), c.verdict) << "in blocks of " << block;
}

// GoogleTest takes only letters, digits and underscores in a test's name, so "UTF-16 with its
// mark" becomes "UTF_16_with_its_mark". Nothing is added to keep names apart: a new row needs a
// title that stays unique after this.
std::string test_name(const testing::TestParamInfo<list_case> &info)
{
	std::string name;
	// The cast matters: isalnum is undefined for a negative char, which a byte beyond ASCII would
	// be where char is signed.
	for (const char *c = info.param.title; *c; c++)
		name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
	return name;
}

// The rows are built once, when the suite is registered, and each becomes a test of its own, so
// one wrong verdict does not hide the others.
INSTANTIATE_TEST_SUITE_P(lists, list, testing::ValuesIn(list_cases()), test_name);

// Whether the list names one of the game's packs, or only folders in
// dlcpacks, as the tool's entries do: by what its Items name, wherever
// they stand; the same in any blocks.
TEST(list_checker, tells_the_game_s_items_by_what_they_name)
{
	// game is what holds_game_packs must answer. Case and blanks around the text do not matter, so
	// " DLCPacks:/mycar/ " counts as a folder in dlcpacks. An Item in a comment, a blank or empty
	// one, and one with another element inside do not count as a game's pack, while an Item inside
	// some other element does.
	struct items_case {
		std::string list;
		bool game;
	} cases[] = {
	    {head, false},
	    {head + entry("a") + entry("b"), false},
	    {head + entry("a") + "<!-- <Item>platform:/dlcPacks/mpBeach/</Item> -->\n", false},
	    {game_list, true},
	    {head + entry("a") + "\t\t<Item>dlcpacks:/mycar/</Item>\n", false},
	    {head + "\t\t<Item> DLCPacks:/mycar/ </Item>\r\n", false},
	    {head + "\t\t<Item>platform:/dlcPacks/mpBeach/</Item>\n", true},
	    {head + "                <Item>platform:/dlcPacks/mpBeach/</Item>\n", true},
	    {head + "<Item a='1'>dlcpacks:/x/</Item>\n", false},
	    {head + "<Item a='1'>platform:/dlcPacks/x/</Item>\n", true},
	    {head + "<Item>platform:/dlcPacks/x/<b/></Item>\n", false},
	    {head + "<a><Item>platform:/dlcPacks/x/</Item></a>\n", true},
	    {head + "<Item\n>platform:/dlcPacks/x/</Item>\n", true},
	    {head + "<Item>plat&amp;form</Item>\n", true},
	    {head + "<Item> \t </Item><Item/>\n", false},
	};
	for (const items_case &c : cases) {
		// Blocks of 1, 2 and 7 bytes split the tags and the texts in different places; 1 MiB takes
		// the list in one piece. The answer may not depend on which way the checker read a line.
		for (std::size_t block : {1, 2, 7, 1 << 20}) {
			list_checker checker;
			for (std::size_t at = 0; at < c.list.size(); at += block)
				checker.feed(c.list.data() + at, std::min(block, c.list.size() - at));
			// An ASSERT, not an EXPECT: the answer below is asked for after the whole list has
			// been read and accepted, and says nothing where the list was refused.
			ASSERT_FALSE(checker.finish()) << c.list;
			EXPECT_EQ(checker.holds_game_packs(), c.game) << c.list << " in blocks of " << block;
		}
	}
}

// The attributes of a tag take memory of a bound, whatever their names'
// length: a tag of nearly as many as one may hold, with names of nearly
// a thousand bytes (nearly 10 MB of names, as long as a tag may be),
// grows the heap by less than 4 MiB.
TEST(list_checker, keeps_a_tag_s_attributes_in_bounded_memory)
{
	// Built in full before the heap is first measured, so that the list's own ten million bytes
	// are not counted as the checker's.
	std::string list = head + "<Item";
	// A name is 984 letters and six digits, 990 bytes, and takes 995 with its space and value.
	// 9,999 of them make 9,949,005 bytes, under the limits of 10,000 attributes and 9,990,000
	// bytes a tag. The names differ only at their very end, so neither a shared beginning nor a
	// short prefix can tell them apart.
	for (int i = 0; i < 9999; i++)
		list += " " + std::string(990 - 6, 'a') + std::to_string(100000 + i) + "='v'";
	list += "/>\n";
	list_checker checker;
	// uordblks counts the bytes that malloc has handed out and not got back. It covers the whole
	// process, so the test takes the growth from here and not the figure itself.
	const std::size_t before = mallinfo2().uordblks;
	std::size_t most = before;
	for (std::size_t at = 0; at < list.size(); at += 64 * 1024) {
		checker.feed(list.data() + at, std::min<std::size_t>(64 * 1024, list.size() - at));
		// The peak is what counts, and it has to be taken between blocks: memory held for the tag
		// may be given back once the tag ends, and a single look after the last block would miss
		// it. What is allocated and freed within one feed is not seen.
		most = std::max(most, mallinfo2().uordblks);
	}
	// The tag must be taken. A refusal part of the way through could keep the memory low and make
	// the bound below prove nothing.
	EXPECT_FALSE(checker.finish());
	// The names alone come to nearly 10 MB, so a checker that stored them all would go well past 4
	// MiB.
	EXPECT_LT(most - before, std::size_t{4} << 20);
}

TEST(list_checker, counts_bare_line_feeds)
{
	list_checker checker;
	// The line ends, in order: CR LF, LF, a lone CR, CR LF, LF, LF. Three of them are an LF with
	// no CR before it, after <Paths>, <Item> and </Item>. The lone CR followed by CR LF checks
	// that a CR excuses just the LF right after it.
	std::string list = "<SMandatoryPacksData>\r\n<Paths>\n\r\r\n<Item>\n</Item>\n";
	// Byte by byte a CR and its LF arrive in different calls, so the checker has to remember the
	// CR from one feed to the next.
	for (char c : list)
		checker.feed(&c, 1);
	EXPECT_FALSE(checker.finish());
	EXPECT_EQ(checker.bare_line_feeds(), 3u);
}

// Runs of the tool's own entry lines, and of the game's, are read many
// lines at a time: with names of every length, some holding references
// or text beyond ASCII, both line ends, and a byte or two put in
// anywhere or in place of a line end, a list fed whole gives what it
// gives fed a byte at a time, where no line is read whole.
TEST(list_checker, reads_runs_of_entry_lines_as_byte_by_byte)
{
	// Each may be put into a line or take the place of its line end. Some keep the list
	// well-formed, such as "&amp;" or a space, and others break it, such as "&x;" or a lone
	// "\xe9", so that both accepted and refused lists are compared. The 70 letters make a line far
	// longer than its neighbours.
	const std::vector<std::string> edits = {"\x01", "\t", "\r", "\n", "\r\n", "&amp;", "&x;",
	    "&#233;", "]", "]]>", "<", ">", "\x7f", "\xc3\xa9", "\xe9", " ", "/", "<b/>", "</Item>",
	    "<Item>", std::string(70, 'n')};
	// What names may hold beyond plain ASCII, in lines read many at once.
	const std::vector<std::string> fine = {"&amp;", "&lt;", "&#233;", "&#x10FFFF;", "\xc3\xa9",
	    "\xe5\x90\x8d\xe5\x89\x8d", "\xf0\x9f\x98\x80", "&amp;&amp;"};
	// A fixed seed: mt19937 gives the same numbers everywhere, so a failing list comes up again in
	// the next run.
	std::mt19937 random(1217);
	// The tool's own lines, the game's (indented by two tabs), and both.
	for (int shape : {0, 1, 2})
	for (int i = 0; i < 3000; i++) {
		std::string list = head;
		int lines = 1 + static_cast<int>(random() % 40);
		for (int k = 0; k < lines; k++) {
			// Names have 0 to 39 letters, and the letter changes from line to line, a to z and
			// round again, so that neighbouring lines differ in length and in content.
			std::string name(random() % 40, 'a' + static_cast<char>(k % 26));
			// About a third of the names get one piece beyond plain ASCII, at any place from
			// before the first letter to after the last.
			if (random() % 3 == 0)
				name.insert(random() % (name.size() + 1), fine[random() % fine.size()]);
			std::string line = entry(name);
			// Sixteen is the width of entry's indent. Shape 0 keeps it, shape 1 swaps it for two
			// tabs on each line, and shape 2 does so on about half of them, so that a run of one
			// kind is broken by the other.
			if (shape == 1 || (shape == 2 && random() % 2 == 0))
				line.replace(0, 16, "\t\t");
			// Goes in before the final line feed, which makes CR LF of about a quarter of the line
			// ends.
			if (random() % 4 == 0)
				line.insert(line.size() - 1, "\r");
			list += line;
		}
		// None, one or two edits, so about a third of the lists stay as built and must be read
		// alike in long undisturbed runs.
		for (int e = static_cast<int>(random() % 3); e > 0; e--) {
			// From just after head up to the very end of the list, the end included, so head
			// itself stays whole. The search for a line end starts at this place too, and where it
			// finds none the edit is put in instead.
			std::size_t at = head.size() + random() % (list.size() - head.size() + 1);
			// In place of a line end, or anywhere.
			std::size_t line_end = list.find('\n', at);
			if (random() % 3 == 0 && line_end != std::string::npos)
				list.replace(line_end, 1, edits[random() % edits.size()]);
			else
				list.insert(at, edits[random() % edits.size()]);
		}
		// One checker gets the list in a single call, where it can take many lines at once; the
		// other gets single bytes, where it cannot. The slow way serves as the measure for the
		// fast one.
		list_checker whole, bytes;
		whole.feed(list.data(), list.size());
		for (char c : list)
			bytes.feed(&c, 1);
		// Kept, because it is needed twice: for the comparison and for the choice below. Both
		// checkers are finished before their other answers are asked for.
		maybe_problem verdict = bytes.finish();
		// The words are compared, not just whether there is a refusal: a line miscounted in a run
		// read at once shows as a different line number.
		ASSERT_EQ(shown(whole.finish()), shown(verdict)) << testing::PrintToString(list);
		// The answers below describe a list that was read to its end, so they are compared for
		// accepted lists alone.
		if (verdict)
			continue;
		EXPECT_EQ(whole.bare_line_feeds(), bytes.bare_line_feeds()) << testing::PrintToString(list);
		EXPECT_EQ(whole.holds_game_packs(), bytes.holds_game_packs()) << testing::PrintToString(list);
		EXPECT_EQ(whole.ends_in_line_end(), bytes.ends_in_line_end()) << testing::PrintToString(list);
	}
}

// The Items the reader tells of, with their text and line, are those a
// list holds in elements' text, wherever the blocks that it is fed in
// end: lists of lines of every shape, at random but the same every run.
TEST(list_checker, tells_each_item_wherever_the_blocks_end)
{
	// A line and the text the reader must tell for it. References stay as written, a comment
	// inside is left out and the text around it joined, and a CDATA section adds nothing. An empty
	// Item is told with empty text, which is not the same as nullptr: that stands for a line of
	// which nothing is told.
	struct piece {
		std::string line;
		const char *item; // its text, or nothing where it is no Item's
	};
	const piece pieces[] = {
	    {"\t\t<Item>platform:/dlcPacks/mpBeach/</Item>", "platform:/dlcPacks/mpBeach/"},
	    {"                <Item>dlcpacks:/b/</Item>", "dlcpacks:/b/"},
	    {"<Item a='1'>R&amp;D</Item>", "R&amp;D"},
	    {"<!-- <Item>c</Item> -->", nullptr},
	    {"<Item>d<b/></Item>", nullptr},
	    {"<Item>\xc3\xa9t\xc3\xa9 \xe5\x90\x8d</Item>", "\xc3\xa9t\xc3\xa9 \xe5\x90\x8d"},
	    {"<a><Item> e </Item></a>", " e "},
	    {"<Item>f<!-- x -->g</Item>", "fg"},
	    {"<Item><![CDATA[h]]></Item>", ""},
	    {"<Item/>", ""},
	    {"<Item>&#65;]</Item>", "&#65;]"},
	    {"x", nullptr},
	};
	// Its own fixed seed, so that this test's lists do not depend on how many numbers the other
	// tests draw.
	std::mt19937 random(1218);
	for (int i = 0; i < 2000; i++) {
		std::string list = head;
		std::vector<std::pair<std::string, std::uint64_t>> expected;
		std::uint64_t line = 4;
		for (int k = static_cast<int>(random() % 10); k > 0; k--, line++) {
			const piece &p = pieces[random() % (sizeof pieces / sizeof pieces[0])];
			list += p.line + (random() % 2 == 0 ? "\r\n" : "\n");
			if (p.item != nullptr)
				expected.emplace_back(p.item, line);
		}
		// From 1 to 64 bytes, so block ends fall before, in and after the tags and the texts, and
		// many Items reach the checker in several blocks.
		const std::size_t block = 1 + random() % 64;
		std::vector<std::pair<std::string, std::uint64_t>> told;
		list_checker checker;
		// Set before the first feed, or the Items of the blocks already read would be missed. The
		// view is copied into a string because it owns nothing, and the block it may point into is
		// gone from view by the time of the comparison.
		checker.watch_items([&](std::string_view text, std::uint64_t at) {
			told.emplace_back(std::string(text), at);
		});
		for (std::size_t at = 0; at < list.size(); at += block)
			checker.feed(list.data() + at, std::min(block, list.size() - at));
		// A game's pack listed twice is told once the whole list is read.
		const std::string verdict = shown(checker.finish());
		// Pieces are drawn with repeats, so mpBeach can come up twice and be refused as listed
		// twice. Another refusal would mean that a piece is not well-formed or not understood. Its
		// Items must have been told either way.
		EXPECT_TRUE(verdict == "accepted" || verdict.compare(0, 6, "lists ") == 0) << verdict;
		EXPECT_EQ(told, expected) << testing::PrintToString(list) << " in blocks of " << block;
	}
}

// Hand edits of a small list, at random but the same every run: the
// checks take the list exactly when an XML parser takes it completed by
// an entry and the closing lines, and it does not nest the opening
// elements, where the game does not look.
TEST(list_checker, agrees_with_an_xml_parser_on_hand_edits)
{
	// Small, so that a few random edits often hit markup, yet with a comment, an attribute and a
	// reference in it, so that the edits also land in those.
	const std::string body = head + "<!-- the game's packs -->\n" + entry("one") +
	    "                <Item attr=\"v\">dlcpacks:/R&amp;D/</Item>\n" + entry("two");
	const char *fragments[] = {"<", "&", ">", "</Item>", "<Item>", "<!--", "-->", "]]>", "]]",
	    "&#0;", "&#65;", "&amp;", "&lt", "&foo;", "<![CDATA[", "\"", "'", "=", "?>", "<?pi ",
	    "</Paths>", "<Paths>", "<a b='1'>", "</a>", " ", "\n", "\xc3\xa9", "\xe9", "--", "/",
	    "</SMandatoryPacksData>", "<!", "<?", "&#x;", "\t", "\r", "<b/>", "a='x'", "<?xml ?>",
	    "&#xD800;", "\x01", "\xef\xbf\xbf", "\xf0\x9f\x98\x80", ":", "<:a>", "</:a>", "-",
	    "<?pi?", "?\?>", "<c d='1' d='2'/>", "\r\n", "&#x10FFFF;", "&#1114112;", "\t"};
	// The declaration stays: a parser may read a wrong encoding's name
	// as UTF-8, where the tool refuses it.
	const std::size_t declaration = head.find('\n') + 1;
	std::mt19937 random(1216);
	int accepted = 0, refused = 0;
	for (int i = 0; i < 20000; i++) {
		std::string list = body;
		// Few edits on purpose of the counts below: with many more, hardly a list would stay
		// well-formed.
		int edits = 1 + static_cast<int>(random() % 3);
		for (int k = 0; k < edits; k++) {
			// Any place after the declaration's line, the end included. Edits do not reach before
			// that point, so the list cannot become shorter than the declaration and the
			// subtraction cannot wrap round.
			std::size_t at = declaration + random() % (list.size() - declaration + 1);
			if (random() % 2 == 0) {
				// Takes out 0 to 11 bytes. A count that runs past the end is cut to it, and at the
				// very end nothing is removed.
				list.erase(at, random() % 12);
			} else {
				list.insert(at, fragments[random() % (sizeof fragments / sizeof *fragments)]);
			}
		}
		// The parser cannot judge an open list, so it gets what would be made of it: the list, an
		// entry and the closing lines. An element or comment that the edits left open makes this
		// document malformed, just as the checker must refuse the list.
		std::string document = list + entry("abc") + closing_lines;
		auto root = root_element_name(document);
		// Well-formed is not enough: the root must keep its name, and a document that repeats the
		// opening elements inside themselves is counted as refused although a parser reads it.
		bool parser_takes = root && *root == "SMandatoryPacksData" &&
		    !nests_opening_elements(document);
		maybe_problem verdict = judge_list(list, 1 + random() % 64);
		// Both directions are checked at once: a fault the checker misses and a good list it turns
		// away fail alike. The verdict is printed with the list, so that one can see which it was.
		EXPECT_EQ(!verdict, parser_takes) << testing::PrintToString(list) << "\n" << shown(verdict);
		(verdict ? refused : accepted)++;
	}
	// The edits reach both verdicts often: a change that makes the
	// generator miss one side shows here.
	EXPECT_GE(accepted, 2000);
	// The two counts add up to 20,000, so together these ask for at least a tenth on either side.
	EXPECT_GE(refused, 2000);
}

// libxml2's limits, each at its size and one byte over, fed whole and in
// blocks: at its size the list is taken, and libxml2 reads the pack list
// made of it; one byte over the tool refuses it, where libxml2 refuses
// the text limits' too (of a tag and of the white space before the root
// it reads as far as it looks ahead, which counts from before them; an
// element's text it refuses where it reads it in pieces, as from a file,
// not from memory in one).
TEST(list_checker, refuses_what_is_past_libxml2_s_limits)
{
	// The words that the refusals below share. Two limits appear in them, 10,000,000 bytes for one
	// piece of content and 9,990,000 for a tag or for the white space before the root.
	const std::string more = ", more than an XML parser reads; ";
	const std::string text = " longer than 10,000,000 bytes" + more + "shorten it or delete it";
	const std::string look = " longer than 9,990,000 bytes" + more;
	// list builds a list in which the thing measured is exactly as many bytes long as it is told,
	// so a row's delimiters are subtracted where the limit counts them. size is the longest that
	// is taken. text_limit says whether libxml2, too, must refuse one byte more when it reads from
	// memory.
	struct limit_case {
		const char *title;
		std::function<std::string(std::size_t)> list;
		std::size_t size;
		bool text_limit;
		std::string refusal;
	} cases[] = {
	    {"a comment", [](std::size_t n) { return game_list + "<!--" + std::string(n, 'c') + "-->\n"; },
	        10000000, true, "holds a comment on line 6" + text},
	    {"a CDATA section", [](std::size_t n) {
	         return game_list + "<Item><![CDATA[" + std::string(n, 'c') + "]]></Item>\n";
	     }, 10000000, true, "holds a CDATA section on line 6" + text},
	    {"a processing instruction", [](std::size_t n) {
	         // n counts what follows the target and its space; the name "pack" is not part of it.
	         return game_list + "<?pack " + std::string(n, 'p') + "?>\n";
	     }, 10000000, true, "holds a processing instruction on line 6" + text},
	    {"an element's text", [](std::size_t n) {
	         return game_list + "<Item>" + std::string(n, 't') + "</Item>\n";
	     }, 10000000, false, "holds text on line 6 longer than 10,000,000 bytes inside <Item>, more "
	        "than an XML parser reads; break it up with a comment, or delete most of it"},
	    {"an entry line's text, after entry lines", [](std::size_t n) {
	         return game_list + entry("one") + entry("two") + "                <Item>" +
	             std::string(n, 't') + "</Item>\n";
	     }, 10000000, false, "holds text on line 8 longer than 10,000,000 bytes inside <Item>, more "
	        "than an XML parser reads; break it up with a comment, or delete most of it"},
	    {"white space between two Items", [](std::size_t n) {
	         return game_list + std::string(n - 1, ' ') + "<Item/>\n";
	     }, 10000000, false, "holds text on line 6 longer than 10,000,000 bytes inside <Paths>, more "
	        "than an XML parser reads; break it up with a comment, or delete most of it"},
	    {"a tag", [](std::size_t n) { return game_list + "<Item" + std::string(n - 7, ' ') + "/>\n"; },
	        9990000, false, "holds a tag on line 6" + look + tag_advice},
	    {"an attribute value", [](std::size_t n) {
	         // The limit counts the tag from "<" to ">": <Item a=" is 9 bytes and "/> is 3, so the
	         // value gets n - 12.
	         return game_list + "<Item a=\"" + std::string(n - 12, 'v') + "\"/>\n";
	     }, 9990000, false, "holds a tag on line 6" + look + tag_advice},
	    {"an end tag", [](std::size_t n) {
	         // </Item and > are 7 bytes, the rest is white space. The start tag just before it is
	         // short, so the refusal can come from the end tag alone.
	         return game_list + "<Item></Item" + std::string(n - 7, ' ') + ">\n";
	     }, 9990000, false, "holds a tag on line 6" + look + tag_advice},
	    {"white space before the root", [](std::size_t n) {
	         return std::string(n, ' ') + game_list.substr(game_list.find('\n') + 1);
	     }, 9990000, false, "holds white space on line 1 before <SMandatoryPacksData>" + look +
	        "delete most of it"},
	};
	for (const limit_case &c : cases) {
		SCOPED_TRACE(c.title);
		// The limit itself and one byte more: together they pin the bound from both sides.
		for (std::size_t size : {c.size, c.size + 1}) {
			const std::string list = c.list(size);
			// The whole list in one call, then blocks of 128 KiB, then 4,093 bytes, an odd size
			// whose ends drift through the list. A piece this long spans many blocks, so its
			// length has to be added up from one feed to the next.
			for (std::size_t block : {list.size(), std::size_t{131072}, std::size_t{4093}}) {
				SCOPED_TRACE("in blocks of " + std::to_string(block));
				EXPECT_EQ(shown(judge_list(list, block)), size == c.size ? "accepted" : c.refusal);
			}
			// The list is completed with an entry and the closing lines to make a document that
			// the parser can judge. No value means that it could not read the document.
			const bool read = root_element_name(list + entry("abc") + closing_lines_of_game).has_value();
			if (size == c.size) {
				// The limit is not set too high: what the tool takes at its largest, libxml2 must
				// be able to read back in the finished pack list.
				EXPECT_TRUE(read) << "libxml2 refuses a list at the limit";
			} else if (c.text_limit) {
				// Asked for only in the rows marked so. For the others libxml2 may read one byte
				// more from memory, and the tool is the stricter of the two.
				EXPECT_FALSE(read) << "libxml2 reads a list past the limit";
			}
		}
	}
}

// verdict serves both outcomes: the refusal's words, or, where the template is taken, the
// separators read from it.
struct template_case {
	const char *title;
	std::string bytes;
	std::string verdict; // or the separators it gives
};

void PrintTo(const template_case &c, std::ostream *os)
{
	*os << c.title;
}

// As with the lists, a fixture without state, there to bind the tests to template_case.
class entry_template : public testing::TestWithParam<template_case> {};

TEST_P(entry_template, verdict)
{
	const template_case &c = GetParam();
	std::string separators;
	maybe_problem verdict = check_entry_template(c.bytes, separators);
	// On success the separators themselves are compared, so a template that is accepted but read
	// wrongly fails as well.
	EXPECT_EQ(verdict ? shown(verdict) : separators, c.verdict);
}

// The rows that are taken. The one with a byte order mark must give "/" alone: the mark's three
// bytes are not separators. These names get no index, so the titles must differ in letters or
// digits.
INSTANTIATE_TEST_SUITE_P(templates, entry_template, testing::ValuesIn(std::vector<template_case>{
    {"slash", "/", "/"},
    {"three characters", "/~-", "/~-"},
    {"a UTF-8 byte order mark", "\xEF\xBB\xBF/", "/"},
}), [](const testing::TestParamInfo<template_case> &info) {
	std::string name;
	for (const char *c = info.param.title; *c; c++)
		name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
	return name;
});

TEST(entry_template, refusals)
{
	// The refused templates come from a shared table, with their input and the words expected. All
	// of them run in this one test; the trace tells which row a failure belongs to.
	for (const refusal_case &c : refused_templates()) {
		SCOPED_TRACE(c.title);
		std::string separators;
		EXPECT_EQ(shown(check_entry_template(c.input, separators)), c.message);
	}
}

// As the tool takes a typed line: its CR and byte order mark apart.
TEST(folder_name, refusals)
{
	// Refused names go through the function for a typed line, while the rows below hand a name
	// straight to check_folder_name.
	for (const refusal_case &c : refused_names()) {
		SCOPED_TRACE(c.title);
		std::string line = c.input;
		EXPECT_EQ(shown(folder_name_in_line(line, false)), c.message);
	}
}

// Unlike the shared table of refusals, these rows are nearly all names that must be accepted, many
// of them close to something refused: "CONSOLE", "my.con" or "mypack.rpf2".
struct name_case {
	const char *title;
	std::string name;
	std::string verdict;
};

void PrintTo(const name_case &c, std::ostream *os)
{
	*os << c.title;
}

class folder_name : public testing::TestWithParam<name_case> {};

// No cleaning of the line comes before this check, so leading blanks, as in "  my pack", reach it
// as they stand and must be accepted.
TEST_P(folder_name, verdict)
{
	EXPECT_EQ(shown(check_folder_name(GetParam().name)), GetParam().verdict);
}

std::vector<name_case> name_cases()
{
	// Names at the longest. The first two hold 255 characters in 510 and in 765 bytes, so a limit
	// that counted bytes would refuse them.
	std::string e_acute_255, cjk_255, emoji_127;
	for (int i = 0; i < 255; i++)
		e_acute_255 += "\xc3\xa9", cjk_255 += "\xe5\x90\x8d";
	// Each of these characters takes two UTF-16 units: 127 of them are 254 units, and one more
	// would make 256.
	for (int i = 0; i < 127; i++)
		emoji_127 += "\xf0\x9f\x98\x80";
	return {
	    {"plain", "mypack", "accepted"},
	    {"spaces at the start and inside", "  my pack", "accepted"},
	    {"a folder inside", "mods/pack", "accepted"},
	    {"CONSOLE", "CONSOLE", "accepted"},
	    {"nullpack", "nullpack", "accepted"},
	    {"my.con", "my.con", "accepted"},
	    {".hidden", ".hidden", "accepted"},
	    {"a path from the home folder", "~/mods", "\"~/mods\" is a path, not a folder name; start "
	        "install again and type the folder's own name, for example mods"},
	    {"a name that begins with a tilde", "~mods", "accepted"},
	    // Joiners between letters, and variation selectors after what they
	    // can modify, change how a name looks.
	    {"a Persian name with a non-joiner", "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae", "accepted"},
	    {"an emoji sequence", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "accepted"},
	    {"an emoji with its selector", "pack \xe2\x9d\xa4\xef\xb8\x8f", "accepted"},
	    {"a flag sequence", "\xf0\x9f\x8f\xb3\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x8c\x88", "accepted"},
	    {"an ideograph with its selector", "\xe8\x91\x9b\xf3\xa0\x84\x80", "accepted"},
	    {"an ampersand", "R&D", "accepted"},
	    {"a part that only begins like dlcpacks", "dlcpacks2/mypack", "accepted"},
	    {"a part that only ends like an archive", "mypack.rpf2", "accepted"},
	    {"an apostrophe at the start", "'mypack", "accepted"},
	    {"255 characters", std::string(255, 'x'), "accepted"},
	    {"255 characters of two bytes", e_acute_255, "accepted"},
	    {"255 characters of three bytes", cjk_255, "accepted"},
	    {"127 characters of two UTF-16 units", emoji_127, "accepted"},
	};
}

// The row's index is added to the name, so it is unique even where two titles differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(names, folder_name, testing::ValuesIn(name_cases()),
    [](const testing::TestParamInfo<name_case> &info) {
	    std::string name;
	    for (const char *c = info.param.title; *c; c++)
		    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
	    // The title ".hidden", for example, becomes "_hidden" with its index after it.
	    return name + "_" + std::to_string(info.index);
    });

} // namespace
