#ifndef PACK_LIST_H
#define PACK_LIST_H

#include <optional>

#include "file_failure.h"

extern const char pack_list_name[];

// Writes the pack list anew: the whole working list, then the lines that
// close Paths and SMandatoryPacksData.
std::optional<file_failure> rebuild_pack_list();

#endif
