#include "console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "utf16.h"

namespace {

bool input_ended = false;
int failed_read = 0;
// The console's colours before the run changed them.
bool colours_known = false;
WORD colours_at_start = 0;
// What a console window gave beyond the line that was asked for.
std::wstring typed_ahead;

CRITICAL_SECTION interrupt_guard;
bool deferring = false;
std::wstring removed_when_ended;
bool interrupted = false;
HANDLE interrupts_allowed;

// How Windows ends a program on Ctrl+C.
const UINT control_c_exit = 0xC000013A;

// At once, as Windows ends a program on Ctrl+C: the threads stopped half
// way hold no lock that ending has to wait for, and every line the tool
// wrote is out already.
[[noreturn]] void end_run()
{
	TerminateProcess(GetCurrentProcess(), control_c_exit);
	ExitProcess(control_c_exit);
}

// The file is open with delete sharing: it goes once the run has ended.
[[noreturn]] void remove_and_end()
{
	if (!removed_when_ended.empty())
		DeleteFileW(removed_when_ended.c_str());
	end_run();
}

bool is_console(HANDLE h)
{
	DWORD mode;
	return GetConsoleMode(h, &mode) != 0;
}

// Runs on a thread of its own. Outside the registration the run ends at
// once, as it would without this handler; inside it, Ctrl+C waits for
// the end of it, and so does a closing window, for the seconds Windows
// gives it.
BOOL WINAPI on_console_event(DWORD event)
{
	EnterCriticalSection(&interrupt_guard);
	if (!deferring)
		remove_and_end();
	interrupted = true;
	LeaveCriticalSection(&interrupt_guard);
	if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
		return TRUE;
	WaitForSingleObject(interrupts_allowed, INFINITE);
	remove_and_end();
}

// Adds more to line, up to limit code units in all; too_long tells of
// what was left out.
template <class Text>
void keep(Text *line, const Text &more, std::size_t limit, bool &too_long)
{
	if (line == nullptr)
		return;
	std::size_t room = limit > line->size() ? limit - line->size() : 0;
	if (more.size() > room)
		too_long = true;
	line->append(more, 0, std::min(room, more.size()));
}

bool read_byte_line(std::string *line, std::size_t limit, bool &too_long)
{
	int c;
	for (std::size_t read = 0; (c = std::getchar()) != EOF && c != '\n'; read++) {
		if (read == input_line_bound) {
			too_long = true;
			return true;
		}
		keep(line, std::string(1, static_cast<char>(c)), limit, too_long);
	}
	if (c == EOF && std::ferror(stdin))
		failed_read = static_cast<int>(GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT);
	return c != EOF;
}

// The console hands over what was typed as UTF-16, a line at a time;
// each UTF-16 code unit is at least one byte of UTF-8.
bool read_console_line(HANDLE in, std::string *line, std::size_t limit, bool &too_long)
{
	std::wstring typed;
	auto take = [&](const std::wstring &more) { keep(&typed, more, limit, too_long); };
	bool ended_by_lf = true;
	for (std::size_t seen = typed_ahead.size();;) {
		std::size_t end = typed_ahead.find(L'\n');
		if (end != std::wstring::npos) {
			take(typed_ahead.substr(0, end));
			typed_ahead.erase(0, end + 1);
			break;
		}
		take(typed_ahead);
		typed_ahead.clear();
		if (seen >= input_line_bound) {
			too_long = true;
			break;
		}
		wchar_t buffer[1024];
		DWORD n = 0;
		if (!ReadConsoleW(in, buffer, 1024, &n, nullptr) || n == 0) {
			ended_by_lf = false;
			break;
		}
		typed_ahead.assign(buffer, n);
		seen += n;
	}
	// Ctrl-Z alone on a line is the console's end of input.
	if (ended_by_lf && (typed == L"\x1a" || typed == L"\x1a\r")) {
		typed.clear();
		ended_by_lf = false;
	}
	keep(line, utf8_from_utf16(typed.data(), typed.size()), limit, too_long);
	return ended_by_lf;
}

} // namespace

void prepare_console()
{
	InitializeCriticalSection(&interrupt_guard);
	interrupts_allowed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	SetConsoleCtrlHandler(on_console_event, TRUE);
	// Piped input is taken as the bytes that arrive.
	_setmode(_fileno(stdin), _O_BINARY);
	CONSOLE_SCREEN_BUFFER_INFO screen;
	if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen)) {
		colours_known = true;
		colours_at_start = screen.wAttributes;
	}
}

void set_console_colour(console_colour colour)
{
	// The command interpreter writes to the same console; let what the
	// tool has shown so far reach it first.
	std::fflush(stdout);
	(void)std::system(colour == console_colour::bright_white ? "COLOR 0F" : "COLOR 0A");
}

// COLOR changes the whole console window and stays so after the tool
// exits. A window of the tool's own closes with it; one that another
// program shares, as a command prompt does, gets its colours back.
void restore_console_colour()
{
	DWORD processes[2];
	if (!colours_known || GetConsoleProcessList(processes, 2) < 2)
		return;
	char command[] = "COLOR 00";
	const char digits[] = "0123456789ABCDEF";
	command[6] = digits[(colours_at_start >> 4) & 0xF];
	command[7] = digits[colours_at_start & 0xF];
	std::fflush(stdout);
	(void)std::system(command);
}

bool read_input_line(std::string *line, std::size_t limit, bool &too_long)
{
	too_long = false;
	if (input_ended)
		return false;
	HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
	bool ended_by_lf = is_console(in) ? read_console_line(in, line, limit, too_long)
	                                  : read_byte_line(line, limit, too_long);
	input_ended = !ended_by_lf;
	return ended_by_lf;
}

void discard_typed_ahead()
{
	HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
	if (!is_console(in))
		return;
	typed_ahead.clear();
	(void)FlushConsoleInputBuffer(in);
}

int input_error()
{
	return failed_read;
}

void show_message(const std::string &line)
{
	HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
	if (is_console(err)) {
		// A message is one line: the console ends it as Windows ends lines.
		std::wstring text = utf16_from_utf8(line) + L"\r\n";
		DWORD written;
		WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()),
		    &written, nullptr);
		return;
	}
	std::string text = line + "\n";
	std::fwrite(text.data(), 1, text.size(), stderr);
	std::fflush(stderr);
}

void defer_interrupts()
{
	EnterCriticalSection(&interrupt_guard);
	deferring = true;
	LeaveCriticalSection(&interrupt_guard);
}

void remove_when_ended(const std::string &name)
{
	std::wstring path = utf16_from_utf8(name);
	EnterCriticalSection(&interrupt_guard);
	removed_when_ended.swap(path);
	LeaveCriticalSection(&interrupt_guard);
}

void allow_interrupts(const std::string &last_line)
{
	EnterCriticalSection(&interrupt_guard);
	deferring = false;
	bool ends = interrupted;
	LeaveCriticalSection(&interrupt_guard);
	if (ends && !last_line.empty())
		show_message(last_line);
	SetEvent(interrupts_allowed);
	if (ends)
		remove_and_end();
}

// The console's handler waits at the guard, which this thread may take
// again within.
void block_interrupts()
{
	EnterCriticalSection(&interrupt_guard);
}

void unblock_interrupts()
{
	LeaveCriticalSection(&interrupt_guard);
}
