#include "pack_list.h"

#include "working_list.h"

const char pack_list_name[] = "dlclist.xml";

namespace {

const char closing_lines[] = "        </Paths>\n</SMandatoryPacksData>\n";

// The new list in a file of its own, which is gone again if it could not
// be written whole.
int write_pack_list(file &list, const std::string &name, const std::string &like)
{
	file pack_list;
	if (int e = pack_list.create_new(name, like))
		return e;
	int e = list.copy_text_to(pack_list);
	if (e == 0)
		e = pack_list.append_text(closing_lines);
	int closed = pack_list.close();
	if (e == 0)
		e = closed;
	if (e != 0)
		remove_file(name);
	return e;
}

} // namespace

maybe_problem rebuild_pack_list(file &list)
{
	std::string target = link_target(pack_list_name);
	std::string new_list = name_beside(target);
	if (int e = write_pack_list(list, new_list, target))
		return file_problem("write", pack_list_name, e, write_advice);
	if (int e = replace_file(new_list, target)) {
		remove_file(new_list);
		return file_problem("replace", pack_list_name, e, write_advice);
	}
	return std::nullopt;
}
