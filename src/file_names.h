#ifndef FILE_NAMES_H
#define FILE_NAMES_H

// The tool's three files, found in the folder it runs in.
inline constexpr char entry_template_name[] = "help#1.txt";
inline constexpr char working_list_name[] = "data#1.txt";
inline constexpr char pack_list_name[] = "dlclist.xml";

#endif
