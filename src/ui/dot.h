// Dot commands: chat lines beginning with '.' or '/' that the client runs itself (settings,
// local reports, emotes) or turns into squad and command requests; all others go to the chat
// host as chat text. What the commands do to the rest of the game goes through DotCmdServices,
// so tests can watch it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Handler results: 0 done, 1 send the typed text, 2 send the rewritten text.
enum { DOTCMD_DONE = 0, DOTCMD_SEND = 1, DOTCMD_SEND_REWRITTEN = 2 };

class DotCmdServices {
public:
    virtual ~DotCmdServices() = default;
    virtual bool Online();
    // The 64-bit millisecond clock.
    virtual int64_t NowMs();
    // Squad request (chat message 228) with a command, packed name and text.
    virtual int SquadCommand(uint32_t command, uint64_t name, const std::string& text);
    virtual void ClearSquadInvite();
    // How many squad requests the host has answered so far.
    virtual uint32_t SquadReplies();
    // Brigade-control request: 2 nominate, 3 veto, 4 volunteer, 5 resign, 6 replace, 7 remove.
    virtual bool BrigadeRequest(int request, uint16_t unit, uint64_t name);
    // The high-command unit of a callsign (0 when none).
    virtual uint16_t FindUnit(const char* callsign);
    virtual uint64_t PlayerName();
    virtual bool IsHighCommand();
    virtual bool IsOfficerInCommand();
    virtual bool ViewExists(const char* id);
    virtual void RunScript(const std::string& script);
    virtual void Emote(const std::string& name, const std::string& target);
    virtual float SetConvergence(float metres, bool set);
    virtual void SetFont(int size, const std::string& file);
    virtual bool SetBoolSetting(const char* name, bool value);
    virtual bool BoolSetting(const char* name, bool fallback);
    virtual void SetTutorialComplete(const char* name, bool complete);
    virtual bool TutorialComplete(const char* name);
    // The local time as "%a %b %d %X %Y".
    virtual std::string LocalTime();
};
// Installs the services (not owned); null returns to the game's.
void uiDotCmdSetServices(DotCmdServices* services);

void uiDotCmdInit();
// Whether a text is a dot command (first '.' or '/', second neither the first, the end nor a
// space, third not '!').
bool uiIsDotCommand(const wchar_t* text);
bool uiIsDotCommandUtf8(const char* text);
// Runs a dot command; its result, 1 for texts that are not known commands.
int uiDotCmdDispatch(const wchar_t* text);
int uiDotCmdDispatchUtf8(const char* text);
// The text of a result 2.
const wchar_t* uiDotCmdRewritten();
// Tab completion of the chat input.
const wchar_t* uiDotCmdComplete(const wchar_t* text, bool repeated);
// The words of a command: the arguments after the command word, at most `max`; quoted words may
// hold spaces.
std::vector<std::wstring> uiDotCmdSplit(const wchar_t* text, int max);
// Sets a command's alias (tests; the string table normally gives them).
void uiDotCmdSetAlias(const wchar_t* name, const wchar_t* alias, const wchar_t* help);
