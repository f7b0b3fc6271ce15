// The one sink of the game's own chat lines, and the shapes of line the modules post.
#include "app/core/chatsink.h"

#include "app/core/loc.h"
#include "app/core/services.h"

namespace {
CHATSINK gChatSink = nullptr;
Service chatService("the chat sink (chatSetSink)");

// The six template arguments of a line with one or two of them.
struct Args {
  // Starts as all nulls, so positions a caller does not fill keep their placeholders.
  const wchar_t* values[6] = {};
};
}  // namespace

CHATSINK chatSetSink(CHATSINK sink) { return serviceInstallSink(gChatSink, sink, chatService); }
bool chatSinkInstalled() { return gChatSink != nullptr; }

// The sink runs inside this call and gets a reference to a line that usually lives on the caller's
// stack, so it must copy whatever it wants to keep.
void chatPost(const CHATLINE& line)
{
  if (gChatSink) gChatSink(line);
}

void chatText(const char* utf8)
{
  CHATLINE line;
  // Null becomes empty text, so utf8 is always set and the sink can tell which kind of source the
  // line has.
  line.utf8 = utf8 ? utf8 : "";
  chatPost(line);
}

void chatTextFull(const char* utf8)
{
  CHATLINE line;
  line.utf8 = utf8 ? utf8 : "";
  line.full = true;
  chatPost(line);
}

void chatWide(const wchar_t* text)
{
  CHATLINE line;
  line.text = text ? text : L"";
  chatPost(line);
}

void chatWideFull(const wchar_t* text, uint32_t colour)
{
  CHATLINE line;
  line.text = text ? text : L"";
  line.colour = colour;
  line.full = true;
  chatPost(line);
}

void chatLoc(int table, int number)
{
  CHATLINE line;
  line.key = locKey(table, number);
  chatPost(line);
}

void chatLocalized(int table, int number, bool alert, const wchar_t* a1, const wchar_t* a2)
{
  // Must outlive chatPost, because the line only points at this array.
  Args args;
  args.values[0] = a1;
  args.values[1] = a2;
  CHATLINE line;
  line.key = locKey(table, number);
  line.args = args.values;
  // An alert takes icon 28 and its own colour, a notice icon 23 and another; the second icon stays
  // at -1, none.
  line.icon1 = alert ? 28 : 23;
  line.colour = alert ? 0xff007fffu : 0xff40c060u;
  line.full = true;
  chatPost(line);
}

void chatLocAffixed(int table, int number, uint32_t colour, const wchar_t* prefix, const wchar_t* suffix)
{
  CHATLINE line;
  line.key = locKey(table, number);
  line.prefix = prefix;
  line.suffix = suffix;
  line.colour = colour;
  chatPost(line);
}

void chatTemplate(const wchar_t* templ, const wchar_t* const args[6])
{
  CHATLINE line;
  line.text = templ ? templ : L"";
  // Passed on unchanged, so a non-null array needs all six entries, with null for unused ones.
  line.args = args;
  chatPost(line);
}

void chatKeyTemplate(const char* key, const wchar_t* const args[6])
{
  CHATLINE line;
  line.key = key ? key : "";
  line.args = args;
  chatPost(line);
}

void chatKeyLine(uint32_t colour, const char* key, const wchar_t* text)
{
  Args args;
  args.values[0] = text;
  CHATLINE line;
  line.key = key ? key : "";
  line.args = args.values;
  // Both icons are set to 0, which differs from the default -1 that means no icon.
  line.icon1 = line.icon2 = 0;
  line.colour = colour;
  line.full = true;
  chatPost(line);
}
