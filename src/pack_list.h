#ifndef PACK_LIST_H
#define PACK_LIST_H

#include "files.h"
#include "problem.h"

extern const char pack_list_name[];

// Writes the pack list anew from the open working list: the whole list,
// then the lines that close Paths and SMandatoryPacksData. The new list
// takes the old one's place only once it is complete, and where the pack
// list is a link, its target gets it.
maybe_problem rebuild_pack_list(file &list);

#endif
