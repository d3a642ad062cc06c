#ifndef CHECKS_H
#define CHECKS_H

#include <string>

#include "files.h"
#include "problem.h"

// Everything a run needs of its data files before it may write: the
// working list open and locked in list, the entry template read into
// separators, both fit to make a pack list the game can read, and the
// pack list a file apart from the working list.
maybe_problem check_data_files(file &list, std::string &separators);

// A folder name that makes a well-formed entry and names a folder that
// can exist in the game's dlcpacks folder.
maybe_problem check_folder_name(const std::string &folder_name);

#endif
