/*
 * Builds two tables of input that the tool must refuse, each row with a title, the exact bytes and
 * the exact message expected. One table holds folder names as typed, the other the contents of the
 * entry template. Two small helpers join a row's fault to the advice that follows it, and loops
 * add a row for each forbidden character. run_test.cc turns every row but the empty name into a
 * run of the tool and compares standard error with the message, so a change of wording in the tool
 * has to be made here too. Titles become test names there, with each character other than a letter
 * or digit turned into an underscore, and must still differ within a table after that.
 */
#include "refusals.h"

namespace {

// Begins with "; " because it is joined straight onto the fault. run_test.cc keeps its own copy of
// this sentence without those two characters; the two must change together.
const std::string name_advice = "; start install again and type the folder's own name, for example mypack";
// Ends in "delete " so that a row only has to name what to take out, such as "the space".
const std::string template_advice = "; it should hold the one character / and nothing else: delete ";

// Makes a row for a folder name: the message is the fault followed by the advice. Rows leave the
// advice out where the tool is to suggest mypack, either as its stock example or because that is
// the name left in the input, as in C:\Games\mods\mypack. Where another name can be made out, the
// row passes the whole advice with that name in it.
refusal_case name(const std::string &title, const std::string &input, const std::string &what,
    const std::string &advice = name_advice)
{
	return {title, input, what + advice};
}

// Makes a row for a template with something to delete. For a slash and a space, what is: a space
// after "/", and deleted is: the space. The message becomes: holds a space after "/"; it should
// hold the one character / and nothing else: delete the space.
refusal_case holding(const std::string &title, const std::string &input, const std::string &what,
    const std::string &deleted)
{
	return {title, input, "holds " + what + template_advice + deleted};
}

} // namespace

std::vector<refusal_case> refused_names()
{
	// The limit counts UTF-16 units, not bytes or whole characters, and the next two strings pin
	// that down. A name of 255 times x is accepted in run_test.cc, so 256 is the first length
	// refused.
	const std::string too_long = "the folder name is longer than 255 characters";
	// One character of three bytes and one UTF-16 unit, 256 times: 768 bytes, 256 units, one over
	// the limit.
	std::string cjk_256;
	for (int i = 0; i < 256; i++)
		cjk_256 += "\xe5\x90\x8d";
	// One character of four bytes and two UTF-16 units, 128 times: 512 bytes and 256 units.
	// Counted as characters it would be only 128 and would pass.
	std::string emoji_128;
	for (int i = 0; i < 128; i++)
		emoji_128 += "\xf0\x9f\x98\x80";
	// Inputs carry no LF, since the runs add the line ends themselves. A row with several faults
	// expects only one to be told: the whole entry line is refused for its "<", though it holds a
	// ":" as well. Some literals are split, as in "Addon\xc2\xa0" "Cars", because a hex escape
	// takes in every hex digit that follows and would swallow the C. The NUL row gives its length,
	// 3, because a string made from a plain literal would stop at the NUL and hold only "a". In
	// the row with the byte order mark, substr(3) takes off one character, leaving 255 in 765
	// bytes, which would fit without the text after the CR.
	std::vector<refusal_case> cases = {
	    name("256 characters", std::string(256, 'x'), too_long),
	    name("300 characters", std::string(300, 'x'), too_long),
	    name("256 characters of three bytes", cjk_256, too_long),
	    name("128 characters of two UTF-16 units", emoji_128, too_long),
	    // The line is cut where the limit of bytes kept falls: a longer
	    // line whose first bytes alone would make a name that fits.
	    name("255 characters of three bytes after a byte order mark, then a CR and more",
	        "\xef\xbb\xbf" + cjk_256.substr(3) + "\rmore", too_long),
	    name("empty", "", "no folder name was typed"),
	    name("a no-break space inside", "Addon\xc2\xa0" "Cars",
	        "the folder name holds a no-break space (U+00A0), a character nobody sees",
	        "; start install again and type the folder's own name, for example Addon Cars"),
	    name("a zero-width space inside", "my\xe2\x80\x8b" "pack/a",
	        "the folder name holds a zero-width space (U+200B), a character nobody sees",
	        "; start install again and type the folder's own name, for example mypack/a"),
	    name("the pack's archive", "mypack.rpf",
	        "\"mypack.rpf\" names a pack's archive (.rpf), not its folder"),
	    name("the archive in its folder", "My Pack/DLC.RPF",
	        "\"My Pack/DLC.RPF\" names a pack's archive (.rpf), not its folder",
	        "; start install again and type the folder's own name, for example My Pack"),
	    name("a path inside the game", "dlcpacks/mypack",
	        "\"dlcpacks/mypack\" is a path inside the game's folders, not a folder name"),
	    name("a longer path inside the game", "update/x64/DLCPacks/Big Pack",
	        "\"update/x64/DLCPacks/Big Pack\" is a path inside the game's folders, not a folder name",
	        "; start install again and type the folder's own name, for example Big Pack"),
	    name("the game's folder itself", "x64/dlcpacks",
	        "\"x64/dlcpacks\" is a path inside the game's folders, not a folder name"),
	    name("a folder dragged into a terminal", "'/home/me/Downloads/My Pack' ",
	        "'/home/me/Downloads/My Pack' is a path, not a folder name",
	        "; start install again and type the folder's own name, for example My Pack"),
	    name("a tab", "a\tb", "the folder name holds a tab (control character 0x09)"),
	    name("a CR", "a\rb", "the folder name holds a line end (control character 0x0D)"),
	    name("a NUL", std::string("a\0b", 3), "the folder name holds the control character 0x00"),
	    name("DEL", "a\x7f", "the folder name holds the control character 0x7F"),
	    name("no UTF-8", "p\xffq", "the folder name is not UTF-8 text"),
	    name("an overlong form", "\xc0\xaf", "the folder name is not UTF-8 text"),
	    name("a surrogate", "\xed\xa0\x80", "the folder name is not UTF-8 text"),
	    name("U+FFFF", "a\xef\xbf\xbf", "the folder name holds U+FFFF, which XML does not allow"),
	    name("U+FFFE", "a\xef\xbf\xbe", "the folder name holds U+FFFE, which XML does not allow"),
	    name("two dots", "..", "the folder name is \"..\", which names no folder inside dlcpacks"),
	    name("one dot", ".", "the folder name is \".\", which names no folder inside dlcpacks"),
	    name("a way out of dlcpacks", "../outside",
	        "the part \"..\" of the folder name is \"..\", which names no folder inside dlcpacks"),
	    name("a doubled slash", "a//b", "the folder name holds \"//\""),
	    name("a leading slash", "/mypack", "\"/mypack\" is a path, not a folder name"),
	    name("a slash alone", "/", "the folder name begins with \"/\""),
	    name("a trailing slash", "coolcar/", "the folder name ends with \"/\"",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("a network share", "//server/share/x", "\"//server/share/x\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example x"),
	    name("a terminal's path, unquoted", "/home/me/Downloads/coolcar",
	        "\"/home/me/Downloads/coolcar\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("a path from the home folder", "~/Downloads/coolcar",
	        "\"~/Downloads/coolcar\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("the entry's place", "dlcpacks:/coolcar/",
	        "the folder name holds \":\", which no Windows folder name can hold",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("a whole entry line", "                <Item>dlcpacks:/coolcar/</Item>",
	        "the folder name holds \"<\", which no Windows folder name can hold",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("every pack's archive", "dlc.rpf", "\"dlc.rpf\" names a pack's archive (.rpf), not its folder",
	        "; start install again and type the name of the folder that holds it"),
	    name("every pack's archive, in capitals", "DLC.RPF",
	        "\"DLC.RPF\" names a pack's archive (.rpf), not its folder",
	        "; start install again and type the name of the folder that holds it"),
	    name("a console's device", "CONIN$", "the folder name is \"CONIN$\", a name Windows keeps for a device"),
	    name("a console's other device", "conout$.txt",
	        "the folder name is \"conout$.txt\", a name Windows keeps for a device"),
	    name("a port numbered by a superscript", "LPT\xc2\xb9",
	        "the folder name is \"LPT\xc2\xb9\", a name Windows keeps for a device"),
	    name("another port so numbered", "com\xc2\xb3.x",
	        "the folder name is \"com\xc2\xb3.x\", a name Windows keeps for a device"),
	    name("a device name", "CON", "the folder name is \"CON\", a name Windows keeps for a device"),
	    name("a device name with an ending", "nul.txt",
	        "the folder name is \"nul.txt\", a name Windows keeps for a device"),
	    name("a device name inside", "mods/com1",
	        "the part \"com1\" of the folder name is \"com1\", a name Windows keeps for a device"),
	    name("LPT9", "LPT9", "the folder name is \"LPT9\", a name Windows keeps for a device"),
	    name("a trailing space", "mypack ",
	        "the folder name ends in a space, which Windows takes off a folder's name"),
	    name("a trailing dot", "mypack.",
	        "the folder name ends in a dot, which Windows takes off a folder's name"),
	    name("a trailing space after a name of two words", "Cool Cars  ",
	        "the folder name ends in a space, which Windows takes off a folder's name",
	        "; start install again and type the folder's own name, for example Cool Cars"),
	    name("trailing dots inside", "mods./Cool Cars",
	        "the part \"mods.\" of the folder name ends in a dot, which Windows takes off a folder's name",
	        "; start install again and type the folder's own name, for example mods/Cool Cars"),
	    name("a trailing no-break space", "Cool Cars\xc2\xa0",
	        "the folder name ends in a no-break space (U+00A0), a character nobody sees",
	        "; start install again and type the folder's own name, for example Cool Cars"),
	    name("a leading zero-width space", "\xe2\x80\x8bmypack",
	        "the folder name begins with a zero-width space (U+200B), a character nobody sees"),
	    name("an ideographic space before a part", "mods/\xe3\x80\x80\xe5\x90\x8d",
	        "the part \"\xe3\x80\x80\xe5\x90\x8d\" of the folder name begins with an ideographic space "
	        "(U+3000), a character nobody sees", "; start install again and type the folder's own name, for example mods/\xe5\x90\x8d"),
	    name("a trailing byte order mark", "mypack\xef\xbb\xbf",
	        "the folder name ends in a zero-width no-break space (U+FEFF), a character nobody sees"),
	    name("a word joiner and a space at the end", "Cool Cars \xe2\x81\xa0",
	        "the folder name ends in a word joiner (U+2060), a character nobody sees",
	        "; start install again and type the folder's own name, for example Cool Cars"),
	    // What copying a path from a file's properties, or from a web page,
	    // puts in a name, by what Unicode tells of each character.
	    name("a left-to-right embedding first", "\xe2\x80\xaa" "coolcar",
	        "the folder name begins with a left-to-right embedding (U+202A), a character nobody sees",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("a right-to-left mark last", "coolcar\xe2\x80\x8f",
	        "the folder name ends in a right-to-left mark (U+200F), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("a soft hyphen inside", "cool\xc2\xad" "car",
	        "the folder name holds a soft hyphen (U+00AD), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("an isolate around a part", "cool\xe2\x81\xa6" "car\xe2\x81\xa9" "x",
	        "the folder name holds a left-to-right isolate (U+2066), a character nobody sees",
	        "; start install again and type the folder's own name, for example coolcarx"),
	    name("a line separator inside", "cool\xe2\x80\xa8" "car",
	        "the folder name holds a line separator (U+2028), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("a Mongolian vowel separator inside", "cool\xe1\xa0\x8e" "car",
	        "the folder name holds a Mongolian vowel separator (U+180E), a character nobody sees",
	        "; start install again and type the folder's own name, for example coolcar"),
	    name("a Hangul filler inside", "cool\xe3\x85\xa4" "car",
	        "the folder name holds a Hangul filler (U+3164), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("a variation selector after a letter", "coolcar\xef\xb8\x8f",
	        "the folder name ends in a variation selector (U+FE0F), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("a joiner at the end", "coolcar\xe2\x80\x8d",
	        "the folder name ends in a zero-width joiner (U+200D), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("two joiners side by side", "cool\xe2\x80\x8d\xe2\x80\x8c" "car",
	        "the folder name holds a zero-width joiner (U+200D), a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("a tag character inside", "cool\xf3\xa0\x80\x81" "car",
	        "the folder name holds U+E0001, a character nobody sees", "; start install again and type the folder's own name, for example coolcar"),
	    name("only no-break spaces", "\xc2\xa0\xc2\xa0",
	        "the folder name begins with a no-break space (U+00A0), a character nobody sees"),
	    name("spaces alone", "   ", "the folder name is only spaces and dots, which no folder name can be"),
	    name("a drive path", "C:\\Games\\mods\\mypack",
	        "\"C:\\Games\\mods\\mypack\" is a path, not a folder name"),
	    name("a quoted path", "\"D:\\My Games\\Big Pack\\\"",
	        "\"D:\\My Games\\Big Pack\\\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example Big Pack"),
	    name("a network path", "\\\\server\\share\\pack2",
	        "\"\\\\server\\share\\pack2\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example pack2"),
	    name("a pack's archive dragged in", "C:\\Games\\mods\\mypack\\dlc.rpf",
	        "\"C:\\Games\\mods\\mypack\\dlc.rpf\" is a path, not a folder name"),
	    name("an archive in a folder with a space", "\"C:\\mods\\Big Pack\\DLC.RPF\"",
	        "\"C:\\mods\\Big Pack\\DLC.RPF\" is a path, not a folder name",
	        "; start install again and type the folder's own name, for example Big Pack"),
	    name("a drive alone", "E:", "\"E:\" is a path, not a folder name"),
	};
	// Each pair is the character and the word for its title. The slash is not here because it is
	// allowed inside a name, where it parts one folder from the next, as in mods/pack.
	const std::pair<const char *, const char *> no_windows_characters[] = {
	    {"*", "asterisk"}, {"?", "question mark"}, {"\"", "quote"}, {"<", "less-than sign"},
	    {">", "greater-than sign"}, {"|", "bar"}, {":", "colon"}};
	// For "?" this adds the input my?pack and the fault: the folder name holds "?", which no
	// Windows folder name can hold, followed by the stock advice. The character stands in the
	// middle because its place can change the answer: E: is refused as a drive path, and quotes
	// around a path are taken as part of how it was typed.
	for (auto [c, title] : no_windows_characters)
		cases.push_back(name(std::string("a ") + title, std::string("my") + c + "pack",
		    std::string("the folder name holds \"") + c + "\", which no Windows folder name can hold"));
	return cases;
}

// Inputs here are the template's whole contents, with nothing added. Messages start with a verb
// because run_test.cc puts the file's name and folder before them, and it adds ", then start
// install again" after them, so that ending must not be repeated here. Length alone is no fault in
// a short template: run_test.cc registers with the three characters /~- and gets an entry for
// each.
std::vector<refusal_case> refused_templates()
{
	// Rows in bare braces carry advice other than deleting something, so they spell out the whole
	// message. A file with only a byte order mark counts as empty, while the mark before a slash
	// is accepted in run_test.cc. The NUL and UTF-16 rows give their lengths, 2 and 4, to keep the
	// zero bytes: the latter is the mark FF FE and then the slash as 2F 00. The long row has 4097
	// slashes, one more than the limit in its message.
	std::vector<refusal_case> cases = {
	    {"empty", "", "is empty; put the one character / in it"},
	    {"only a byte order mark", "\xEF\xBB\xBF", "is empty; put the one character / in it"},
	    holding("a line end", "/\n", "a line end after \"/\"", "the line end"),
	    holding("CR LF", "/\r\n", "a line end after \"/\"", "the line end"),
	    holding("a space", "/ ", "a space after \"/\"", "the space"),
	    holding("a tab", "/\t", "a tab after \"/\"", "the tab"),
	    holding("a control character", "/\x1b", "an escape (control character 0x1B) after \"/\"",
	        "the escape (control character 0x1B)"),
	    holding("a NUL", std::string("/\0", 2), "the control character 0x00 after \"/\"",
	        "the control character 0x00"),
	    holding("a byte of a longer character", "\xc3\xa9",
	        "the byte 0xC3, which is not a character of its own at its start", "that byte"),
	    {"UTF-16", std::string("\xFF\xFE/\0", 4),
	        "is saved in UTF-16; save it as UTF-8, holding the one character /"},
	    {"too long", std::string(4097, '/'),
	        "holds more than 4096 characters; it should hold the one character /: put only / in it"},
	};
	// What no path can hold on either side of a folder's name.
	const std::pair<const char *, const char *> not_in_paths[] = {
	    {"<", "less-than sign"}, {">", "greater-than sign"}, {"&", "ampersand"}, {"|", "bar"},
	    {"*", "asterisk"}, {"?", "question mark"}, {"\"", "quote"}, {":", "colon"}};
	// The "&" is refused here but not in a folder's name, where the tool writes it as &amp; and
	// registers the folder.
	for (auto [c, title] : not_in_paths) {
		// The character in its quotes is used twice. For "&" the input is /& and the message:
		// holds "&" after "/"; it should hold the one character / and nothing else: delete the
		// "&".
		std::string shown = std::string("\"") + c + "\"";
		cases.push_back(holding(std::string("a ") + title, std::string("/") + c, shown + " after \"/\"",
		    "the " + shown));
	}
	// The loop puts a slash before each character, so its messages all say where the fault stands
	// by that slash. With nothing before the character the wording changes to "at its start",
	// which this row covers.
	cases.push_back(holding("a greater-than sign at its start", ">", "\">\" at its start", "the \">\""));
	return cases;
}
