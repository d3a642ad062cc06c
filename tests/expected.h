#ifndef TESTS_EXPECTED_H
#define TESTS_EXPECTED_H

#include <string>

// What the tool shows and writes, as it writes it before the runtime
// translates line ends; written() and copied() in tool.h give the bytes.

extern const char help[];
extern const char data[];
extern const char dlclist[];

// The shipped working list: the head of the pack list document.
extern const std::string head;
extern const std::string closing_lines;

extern const std::string banner;
extern const std::string closing_block;
extern const std::string two_space_lines;
extern const std::string pause_prompt;

// The console bytes of a run that did its job, and of one that failed.
std::string success_console();
std::string failure_console();

std::string entry(const std::string &separator, const std::string &name);

#endif
