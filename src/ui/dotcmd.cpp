// Dot commands: the registry of the client's own chat commands, their dispatch, argument
// splitting, confirmation, the who rewrite, Tab completion and the squad-request hold-off.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "str/str.h"
#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/hcunit.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "ui/playerservice.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "fp/fpsoldier.h"
#include "ui/dot.h"
#include "ui/ui.h"

namespace {

// Runs chat lines that begin with '.' or '/' on the client. The dispatcher cuts off the first
// word, finds it in the registry by name or by localized alias, and calls its handler with the
// text minus the prefix character. The handler's result says whether the line is finished, goes
// out as typed, or goes out as the stored rewritten text. Handlers mostly reach the game through a
// replaceable services object. The registry, the hold-off, the rewritten text and the completion
// state are shared by the whole file, and the registry must be initialized before a command can be
// found.
constexpr int64_t kHoldOffMs = 10000;
// The who rewrite cuts its result to one less than this, so at most 254 characters are kept.
constexpr size_t kRewriteChars = 255;
// In the dispatcher this counts the prefix too, so a command name of up to 254 characters is
// looked up; in scanWords it counts UTF-8 bytes.
constexpr size_t kWordChars = 255;

// Bits joined with |, so kHoldOff | kConfirm is 5. squadPrologue reads kOnline and kConfirm from
// them to choose its steps.
enum : unsigned { kHoldOff = 1, kOnline = 2, kConfirm = 4 };

// Takes UTF-8 text, the command word first and without its '.' or '/'. The dispatcher prefers this
// handler when an entry has one.
typedef int (*NarrowHandler)(const std::string& text);
typedef int (*WideHandler)(const std::wstring& text);

// One registry entry. uiDotCmdInit sets one of the two handlers for each command; the texts stay
// empty until uiDotCmdLocalize or uiDotCmdSetAlias fills them, and an empty alias never matches a
// typed word.
struct dotCmdInfo {
    NarrowHandler narrow = nullptr;
    WideHandler wide = nullptr;
    unsigned flags = 0;
    std::wstring alias;
    std::wstring help;
};

// Keyed by the command name without its prefix. The map is ordered, so the help list comes out in
// name order, and when two entries share an alias the one with the smaller name wins.
std::map<std::wstring, dotCmdInfo> registry;
// Written by cmdWho just before it returns DOTCMD_SEND_REWRITTEN; it keeps its value until the
// next rewrite.
std::wstring rewritten;
// The squad commands hold off until the host answers or the deadline passes.
int64_t holdOffUntil = 0;
// The reply count when the hold-off began; any other count now means the host has answered since.
uint32_t holdOffReplies = 0;
DotCmdServices defaultServices;
// Never null: uiDotCmdSetServices puts the default object back when it is given null, so handlers
// use it without a check.
DotCmdServices* services = &defaultServices;

// What one Tab press leaves for the next: the sorted matches, the one now shown, the typed '.' or
// '/' (0 when the text was not a command) and the buffer behind the returned pointer.
struct Completion {
    std::vector<std::wstring> candidates;
    size_t index = 0;
    wchar_t prefix = 0;
    std::wstring result;
} completion;

std::wstring wide(const std::string& utf8) { return uiUtf8ToWide(utf8.c_str()); }
std::string narrow(const std::wstring& text) { return uiWideToUtf8(text.c_str()); }

std::wstring lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towlower(wint_t(c)));
    return s;
}

bool equalNoCase(const std::wstring& a, const std::wstring& b) { return lower(a) == lower(b); }

// Whitespace-separated words, each at most `width` bytes (what a "%Ns" scan reads).
std::vector<std::string> scanWords(const std::string& text, size_t width)
{
    // A longer word is cut to the width and its tail dropped, not carried into the next word: with
    // width 8, "recruiting on" gives "recruiti" and "on". Callers skip the first word, so cutting
    // the command name does not matter to them.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        // The cast to unsigned char is needed because isspace is undefined for negative values,
        // which UTF-8 bytes can be where char is signed.
        while (i < text.size() && std::isspace((unsigned char)text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !std::isspace((unsigned char)text[i]))
            ++i;
        // False only when trailing whitespace was skipped up to the end of the text, so no empty
        // word is added.
        if (i > start)
            words.push_back(text.substr(start, std::min(i - start, width)));
    }
    return words;
}

void showUsage(const char* usage)
{
    std::wstring text = wide(usage);
    uiChatShowGameMessage(3, 52, 20, text.c_str(), nullptr);
}

void showOicUsage(int first, int second)
{
    uiChatShowGameMessage(3, 52, first, nullptr, nullptr);
    uiChatShowGameMessage(3, 53, second, nullptr, nullptr);
}

// The packed name of a player argument; 0 (and the invalid-name message) when it cannot be one.
uint64_t playerArgument(const std::wstring& word, bool checkValid)
{
    // The validity test runs only on request: the brigade commands ask for it, while the squad
    // commands rely on the encoder giving 0.
    uint64_t code = (checkValid && !nameIsValidWide(word.c_str())) ? 0 : nameEncodeWideLower(word.c_str());
    if (code == 0)
        uiChatShowGameMessage(3, 169, 295, word.c_str(), nullptr);
    return code;
}

uint16_t unitArgument(const std::wstring& word)
{
    // The callsign is lowered before the lookup, so players may type a unit in any case. A 0 has
    // already been reported here, and callers simply stop on it.
    uint16_t unit = services->FindUnit(narrow(lower(word)).c_str());
    if (unit == 0)
        uiChatShowGameMessage(3, 169, 584, word.c_str(), nullptr);
    return unit;
}

// A command needing confirmation proceeds when its text ends in "confirm"; otherwise the
// script asks the player, and the command stops here.
bool confirmed(const std::string& text)
{
    // The length test demands something before the ending, so "confirm" alone does not pass while
    // "leave confirm" does. The comparison is case-sensitive.
    if (text.size() > 7 && text.compare(text.size() - 7, 7, "confirm") == 0)
        return true;
    // The script receives the command text without its prefix character, quoted before it is
    // joined into the script source.
    services->RunScript("confirmdotcommand(" + strScriptQuote(text.c_str()) + ")");
    return false;
}

bool squadHeldOff()
{
    // All three must hold: a hold-off was started, the reply count has not moved, and the deadline
    // is still ahead. Started at 5000 ms, it blocks up to 14999 and ends at 15000, or earlier with
    // the first reply.
    return holdOffUntil != 0 && services->SquadReplies() == holdOffReplies && services->NowMs() < holdOffUntil;
}
void startHoldOff()
{
    // Called after a request has gone out, so a command stopped by a missing argument or a pending
    // confirmation does not block the next try.
    holdOffUntil = services->NowMs() + kHoldOffMs;
    holdOffReplies = services->SquadReplies();
}

// The common path of the squad commands: online check, hold-off, arguments, confirmation.
struct SquadArgs {
    // While this is false the caller must stop and return DOTCMD_DONE, which keeps a refused
    // command from going out as chat text.
    bool ok = false;
    std::vector<std::wstring> args;
};
SquadArgs squadPrologue(const std::string& text, unsigned flags, int needed, const char* usage)
{
    SquadArgs out;
    // Refusals here are silent: the player sees no message when offline or held off.
    if (((flags & kOnline) && !services->Online()) || squadHeldOff())
        return out;
    // Only the needed words are split off, so in "remove bob confirm" the arguments are just
    // "bob", and the ending is seen only by confirmed(), which gets the whole text. With 0 needed
    // the list is empty.
    out.args = uiDotCmdSplit(wide(text).c_str(), needed);
    if (int(out.args.size()) < needed) {
        showUsage(usage);
        return out;
    }
    // Confirmation comes last, so the player is asked only about a command that has its arguments.
    if ((flags & kConfirm) && !confirmed(text))
        return out;
    out.ok = true;
    return out;
}

int squadSimple(const std::string& text, unsigned flags, uint32_t command, bool clearInvite)
{
    // With no arguments needed the usage text can never be shown, hence the empty string.
    SquadArgs a = squadPrologue(text, flags, 0, "");
    if (!a.ok)
        return DOTCMD_DONE;
    services->SquadCommand(command, 0, "");
    if (clearInvite)
        services->ClearSquadInvite();
    startHoldOff();
    return DOTCMD_DONE;
}

int squadWithName(const std::string& text, unsigned flags, uint32_t command, const char* usage)
{
    SquadArgs a = squadPrologue(text, flags, 1, usage);
    if (!a.ok)
        return DOTCMD_DONE;
    uint64_t name = playerArgument(a.args[0], false);
    // playerArgument has already told the player; no request is sent and no hold-off starts.
    if (name == 0)
        return DOTCMD_DONE;
    services->SquadCommand(command, name, "");
    startHoldOff();
    return DOTCMD_DONE;
}

int cmdRemove(const std::string& t) { return squadWithName(t, kHoldOff | kConfirm, SquadControl::kRemove, "/remove <callsign>"); }
int cmdRecruit(const std::string& t) { return squadWithName(t, kHoldOff | kOnline, SquadControl::kRecruit, "/recruit <callsign>"); }
int cmdPromote(const std::string& t) { return squadWithName(t, kHoldOff, SquadControl::kPromote, "/promote <callsign>"); }
int cmdDemote(const std::string& t) { return squadWithName(t, kHoldOff, SquadControl::kDemote, "/demote <callsign>"); }
// The name here is the replacement's, so this takes the path with a name and is refused without
// one.
int cmdResign(const std::string& t)
{
    return squadWithName(t, kHoldOff | kConfirm, SquadControl::kResign, "/resign <replacement co callsign>");
}
int cmdDecline(const std::string& t) { return squadSimple(t, kHoldOff, SquadControl::kDecline, true); }
int cmdAccept(const std::string& t) { return squadSimple(t, kHoldOff, SquadControl::kAccept, true); }
int cmdLeave(const std::string& t) { return squadSimple(t, kHoldOff | kConfirm, SquadControl::kLeave, false); }
int cmdDisband(const std::string& t) { return squadSimple(t, kHoldOff | kConfirm, SquadControl::kDisband, false); }

int cmdCreate(const std::string& t)
{
    // A squad name with spaces must be quoted: create rats "The Rats" gives "rats" and "The Rats",
    // while without quotes only "The" would be taken.
    SquadArgs a = squadPrologue(t, kHoldOff, 2, "/create <squad callsign> <squad name>");
    if (!a.ok)
        return DOTCMD_DONE;
    uint64_t callsign = playerArgument(a.args[0], false);
    if (callsign == 0)
        return DOTCMD_DONE;
    services->SquadCommand(SquadControl::kCreate, callsign, narrow(a.args[1]));
    startHoldOff();
    return DOTCMD_DONE;
}

// A settings switch "on"/"off": stores and applies it, runs the hook, prints the state.
int settingSwitch(const std::string& text, const char* setting, const char* hook, const char* label)
{
    std::vector<std::string> w = scanWords(text, 8);
    // Without a second word nothing is changed and only the state is printed.
    if (w.size() >= 2) {
        // Only "on", in any case, switches on; any other word switches off.
        services->SetBoolSetting(setting, strcasecmp(w[1].c_str(), "on") == 0);
        if (hook)
            services->RunScript(hook);
    }
    // The setting is read back, so the line shows what is stored rather than what was typed.
    uiChatPrintf("%s: %s", label, services->BoolSetting(setting, false) ? "on" : "off");
    return DOTCMD_DONE;
}

int cmdAutoleader(const std::string& t) { return settingSwitch(t, "app.autoleader", nullptr, "Auto Leader"); }
int cmdInvites(const std::string& t)
{
    return settingSwitch(t, "app.squadinvites", "game.onchangeinvites()", "Squad Invites");
}
int cmdRecruiting(const std::string& t)
{
    // Shares the hold-off of the squad commands: it does nothing while one runs, and starts one
    // itself.
    if (squadHeldOff())
        return DOTCMD_DONE;
    settingSwitch(t, "app.isrecruiting", "game.onchangerecruiting()", "Recruiting");
    startHoldOff();
    return DOTCMD_DONE;
}

int cmdEmote(const std::string& t)
{
    std::vector<std::string> w = scanWords(t, kWordChars);
    // In "emote wave bob" the emote is "wave" and the target "bob"; without a second word nothing
    // happens.
    if (w.size() >= 2)
        services->Emote(w[1], w.size() >= 3 ? w[2] : "");
    return DOTCMD_DONE;
}

// The first word only fills the command's place, since cmdEmote reads the emote from the second.
int cmdAmmo(const std::string&) { return cmdEmote("emote ammo"); }

int cmdHelp(const std::wstring& text)
{
    std::vector<std::string> w = scanWords(narrow(text), kWordChars);
    if (w.size() >= 2) {
        std::wstring name = lower(wide(w[1]));
        auto it = registry.find(name);
        // The registry name is tried first; only then are the aliases searched, ignoring case.
        if (it == registry.end())
            it = std::find_if(registry.begin(), registry.end(),
                              [&](const auto& e) { return !e.second.alias.empty() && equalNoCase(e.second.alias, name); });
        if (it != registry.end() && !it->second.help.empty()) {
            uiChatPrintWide(L"%ls", it->second.help.c_str());
            return DOTCMD_DONE;
        }
        // An unknown command, or one without help text, sends the typed line on to the chat host.
        return DOTCMD_SEND;
    }
    uiChatPrintLoc(0, 258);
    std::wstring list;
    for (const auto& [name, info] : registry) {
        if (!list.empty())
            list += L", ";
        // The alias stands in for the name where there is one, so players see the word in their
        // own language.
        list += info.alias.empty() ? name : info.alias;
    }
    uiChatPrintWide(L"%ls", list.c_str());
    // After the local list the typed line goes to the host as well.
    return DOTCMD_SEND;
}

int cmdConv(const std::wstring& text)
{
    std::vector<std::string> w = scanWords(narrow(text), kWordChars);
    char* end = nullptr;
    float metres = 0.0f;
    bool set = false;
    if (w.size() >= 2) {
        metres = std::strtof(w[1].c_str(), &end);
        // Text that does not start with a number leaves end at the start of the word, and "inf" or
        // "nan" fails the finite test. In both cases the value stays unchanged and the current one
        // is printed.
        set = end != w[1].c_str() && std::isfinite(metres);
    }
    float now = services->SetConvergence(metres, set);
    uiChatPrintf("Convergence set to %.0f m (takes effect on respawn)", double(now));
    return DOTCMD_DONE;
}

// The OIC commands: unit (and player), each with its two usage messages.
int oicCommand(const std::string& text, int request, bool withPlayer, int usage1, int usage2)
{
    if (!services->Online())
        return DOTCMD_DONE;
    std::vector<std::wstring> a = uiDotCmdSplit(wide(text).c_str(), withPlayer ? 2 : 1);
    // Both usage lines appear when the unit, or the player where one is required, is missing.
    if (int(a.size()) < (withPlayer ? 2 : 1)) {
        showOicUsage(usage1, usage2);
        return DOTCMD_DONE;
    }
    uint16_t unit = unitArgument(a[0]);
    if (unit == 0)
        return DOTCMD_DONE;
    uint64_t name = 0;
    if (withPlayer) {
        name = playerArgument(a[1], true);
        if (name == 0)
            return DOTCMD_DONE;
        // Removing oneself turns into a resignation: request 7 with the player's own name becomes
        // 5, which carries no name. Both names are folded before they are compared.
        if (request == 7 && nameFold(name) == nameFold(services->PlayerName()))
            request = 5;
    }
    services->BrigadeRequest(request, unit, request == 5 ? 0 : name);
    return DOTCMD_DONE;
}

int cmdOicVolunteer(const std::string& t) { return oicCommand(t, 4, false, 631, 632); }
int cmdOicNominate(const std::string& t) { return oicCommand(t, 2, true, 629, 630); }
int cmdOicVeto(const std::string& t) { return oicCommand(t, 3, true, 633, 634); }
int cmdOicResign(const std::string& t) { return oicCommand(t, 5, false, 635, 636); }
int cmdOicRemove(const std::string& t) { return oicCommand(t, 7, true, 637, 638); }

int cmdOicReplace(const std::string& t)
{
    if (!services->Online())
        return DOTCMD_DONE;
    // Unlike the other brigade commands this reads plain words without quotes, each cut to 8
    // bytes, and it drops missing or unknown arguments without a message.
    std::vector<std::string> w = scanWords(t, 8);
    if (w.size() < 3)
        return DOTCMD_DONE;
    uint16_t unit = services->FindUnit(narrow(lower(wide(w[1]))).c_str());
    uint64_t name = nameEncodeLower(w[2].c_str());
    if (unit != 0 && name != 0)
        services->BrigadeRequest(6, unit, name);
    return DOTCMD_DONE;
}

int cmdHccp(const std::string&)
{
    if (!services->Online())
        return DOTCMD_DONE;
    // The view is loaded only when it is not already there, and only for players with high-command
    // access or a commanded brigade.
    if (!services->ViewExists("hccp") && (services->IsHighCommand() || services->IsOfficerInCommand()))
        services->RunScript("load(\"hccp\");");
    return DOTCMD_DONE;
}

int cmdTime(const std::string& t)
{
    // Only the bare command prints the local time; with a space after the word the line is just
    // sent on. The result is DOTCMD_SEND either way.
    if (t.find(' ') == std::string::npos) {
        std::wstring now = wide(services->LocalTime().substr(0, 30));
        uiChatShowGameMessage(3, 1, 230, now.c_str(), nullptr);
    }
    return DOTCMD_SEND;
}

int cmdGraduate(const std::string& t)
{
    std::vector<std::string> w = scanWords(t, 8);
    // "true" in any case marks the training complete, any other word marks it incomplete, and no
    // word only prints the state.
    if (w.size() >= 2)
        services->SetTutorialComplete("basic", strcasecmp(w[1].c_str(), "true") == 0);
    uiChatPrintf("Basic Training: %s", services->TutorialComplete("basic") ? "complete" : "incomplete");
    return DOTCMD_DONE;
}

// A font is a plain file name of the data folder: no folders, no way out of it.
bool plainFileName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos)
        return false;
    // A folder separator is not in the allowed set, so "fonts/a.ttf" fails here while "a-1.ttf"
    // passes.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.'; });
}

int cmdFont(const std::string& t)
{
    std::vector<std::string> w = scanWords(t, 31);
    if (w.size() < 2)
        return DOTCMD_DONE;
    // Used when no size is given or the third word does not start with a number.
    int size = 11;
    if (w.size() >= 3) {
        char* end = nullptr;
        long v = std::strtol(w[2].c_str(), &end, 10);
        // Clamping happens before the value narrows to int: "0" gives 1, "999" gives 200 and
        // "12pt" gives 12.
        if (end != w[2].c_str())
            size = int(std::clamp(v, 1L, 200L));
    }
    if (!plainFileName(w[1])) {
        uiChatPrintf("Font not changed: %s is not a font file name", w[1].c_str());
        return DOTCMD_DONE;
    }
    services->SetFont(size, w[1]);
    return DOTCMD_DONE;
}

int cmdWho(const std::wstring& text)
{
    size_t space = text.find_first_of(L" \t");
    std::wstring first = text.substr(0, space);
    // Looks for the entry whose alias was typed and puts its registry name in the alias's place.
    // If "wer" is the alias of who, "wer bob" becomes "/who bob". The prefix is then '/' even if
    // '.' was typed. When no alias matches, the line goes out as typed.
    for (const auto& [name, info] : registry) {
        if (info.alias.empty() || !equalNoCase(info.alias, first))
            continue;
        std::wstring out = L"/" + name;
        if (space != std::wstring::npos)
            out += text.substr(space);
        rewritten = out.substr(0, kRewriteChars - 1);
        return DOTCMD_SEND_REWRITTEN;
    }
    return DOTCMD_SEND;
}

void add(const wchar_t* name, NarrowHandler n, WideHandler w = nullptr)
{
    dotCmdInfo info;
    info.narrow = n;
    info.wide = w;
    // Replaces the whole entry, alias and help included, so the texts have to be filled in after
    // all commands are added.
    registry[name] = info;
}

const dotCmdInfo* findCommand(const std::wstring& name, std::wstring* found)
{
    // Names match exactly, case included; aliases match in any case. The returned pointer points
    // into the registry and dies when uiDotCmdInit clears it.
    auto it = registry.find(name);
    if (it == registry.end()) {
        const std::wstring cut = name.substr(0, kWordChars);
        it = std::find_if(registry.begin(), registry.end(),
                          [&](const auto& e) { return !e.second.alias.empty() && equalNoCase(e.second.alias, cut); });
    }
    if (it == registry.end())
        return nullptr;
    if (found)
        *found = it->first;
    return &it->second;
}

}  // namespace

// ---- services of the game -------------------------------------------------------------------------

bool DotCmdServices::Online() { return rnOnline != 0; }
int64_t DotCmdServices::NowMs() { return gameloopTime64; }

int DotCmdServices::SquadCommand(uint32_t command, uint64_t name, const std::string& text)
{
    // The request object only has to live for the call that sends the message.
    SquadControl request;
    return request.sendCommand(GameClient::Instance()->GetChatConnection(), command, name, text);
}

uint32_t DotCmdServices::SquadReplies() { return GameClient::Instance()->SquadControlReplies(); }

void DotCmdServices::ClearSquadInvite()
{
    if (GameClient* client = GameClient::Instance())
        client->ClearSquadInvite();
}

bool DotCmdServices::BrigadeRequest(int request, uint16_t unit, uint64_t name)
{
    BrigadeControlRequest r;
    const int c = GameClient::Instance()->GetChatConnection();
    const int16_t id = int16_t(unit);
    // Volunteer and resign go out without a name; an unlisted request number sends nothing and
    // gives false.
    switch (request) {
    case 2: return r.sendNominate(c, id, name);
    case 3: return r.sendVeto(c, id, name);
    case 4: return r.sendVolunteer(c, id);
    case 5: return r.sendResign(c, id);
    case 6: return r.sendReplace(c, id, name);
    case 7: return r.sendRemove(c, id, name);
    default: return false;
    }
}

uint16_t DotCmdServices::FindUnit(const char* callsign)
{
    HCUnit* unit = HCUnit::FindByName(nameEncodeLower(callsign));
    // 0 stands for "no such unit", which unitArgument turns into a message.
    return unit ? unit->id : 0;
}

uint64_t DotCmdServices::PlayerName()
{
    const qx3::Client::classdata* data = GameClient::Instance()->GetClassData();
    return data ? data->personas.handle : 0;
}

bool DotCmdServices::IsHighCommand() { return GameClient::Instance()->HasBrigadeControlAccess() != 0; }
bool DotCmdServices::IsOfficerInCommand() { return GameClient::Instance()->GetCommandedBrigade() != 0; }
bool DotCmdServices::ViewExists(const char* id) { return id && uiFindView(id) != nullptr; }
void DotCmdServices::RunScript(const std::string& script) { uiRunScript(script.c_str()); }
void DotCmdServices::Emote(const std::string& word, const std::string& target)
{
    fpFPSStartEmote(word.c_str(), target.c_str(), 0);
}

float DotCmdServices::SetConvergence(float metres, bool set)
{
    // With set false this is a plain read, which cmdConv uses to print the current value.
    if (set)
        playerService().setConvergence(metres);
    return localPlayer().crew.convergence;
}

void DotCmdServices::SetFont(int size, const std::string& file) { uiSetFont(size, file.c_str()); }

bool DotCmdServices::SetBoolSetting(const char* name, bool value)
{
    // A setting found in the table is set through its index, with the value passed by address;
    // other names are set by name.
    int index = cfgFindSettingIndex(name);
    if (index >= 0)
        return cfgSetByIndex(index, &value, true) != 0;
    return cfgSetBool(name, value) != 0;
}

bool DotCmdServices::BoolSetting(const char* name, bool fallback) { return cfgGetBoolDefault(name, fallback); }

void DotCmdServices::SetTutorialComplete(const char* name, bool complete)
{
    playerService().lessonSetComplete(name, -1, complete);
}

bool DotCmdServices::TutorialComplete(const char* name)
{
    // Bit 0: the tutorial's first lesson.
    return name && playerService().lessonIsComplete(name, 0);
}

std::string DotCmdServices::LocalTime()
{
    char text[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the conversion fails, the text stays empty.
    if (localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%a %b %d %X %Y", &local);
    return text;
}

// The caller keeps ownership and must keep the object alive until it is replaced.
void uiDotCmdSetServices(DotCmdServices* s) { services = s ? s : &defaultServices; }

// ---- registry and dispatch ------------------------------------------------------------------------

void uiDotCmdInit()
{
    // Starting from an empty map lets this run again, but aliases set through uiDotCmdSetAlias are
    // lost.
    registry.clear();
    add(L"remove", cmdRemove);
    add(L"help", nullptr, cmdHelp);
    add(L"conv", nullptr, cmdConv);
    add(L"emote", cmdEmote);
    // A separate entry with the same handler, so it has its own alias and help keys.
    add(L"em", cmdEmote);
    add(L"autoleader", cmdAutoleader);
    add(L"recruit", cmdRecruit);
    add(L"recruiting", cmdRecruiting);
    add(L"decline", cmdDecline);
    add(L"accept", cmdAccept);
    add(L"leave", cmdLeave);
    add(L"create", cmdCreate);
    add(L"disband", cmdDisband);
    add(L"promote", cmdPromote);
    add(L"demote", cmdDemote);
    add(L"resign", cmdResign);
    add(L"oicvolunteer", cmdOicVolunteer);
    add(L"oicnominate", cmdOicNominate);
    add(L"oicveto", cmdOicVeto);
    add(L"oicresign", cmdOicResign);
    add(L"oicreplace", cmdOicReplace);
    add(L"oicremove", cmdOicRemove);
    add(L"hccp", cmdHccp);
    add(L"time", cmdTime);
    add(L"invites", cmdInvites);
    add(L"graduate", cmdGraduate);
    add(L"font", cmdFont);
    add(L"ammo", cmdAmmo);
    add(L"who", nullptr, cmdWho);
    holdOffUntil = 0;
    // Must come last: it fills texts only for entries already in the registry.
    uiDotCmdLocalize();
}

void uiDotCmdLocalize()
{
    for (auto& [name, info] : registry) {
        // The command who reads its alias from "dotcom.who" and its help from "dotcom.who.help"; a
        // missing text becomes an empty string.
        std::string key = "dotcom." + narrow(name);
        const wchar_t* alias = uiLocalizeOptional(key.c_str());
        info.alias = alias ? alias : L"";
        const wchar_t* help = uiLocalizeOptional((key + ".help").c_str());
        info.help = help ? help : L"";
    }
}

void uiDotCmdSetAlias(const wchar_t* name, const wchar_t* alias, const wchar_t* help)
{
    // An unknown or null name changes nothing. For a known one both texts are replaced, so a null
    // help clears the old help.
    auto it = registry.find(name ? name : L"");
    if (it == registry.end())
        return;
    it->second.alias = alias ? alias : L"";
    it->second.help = help ? help : L"";
}

bool uiIsDotCommand(const wchar_t* text)
{
    if (!text || (text[0] != L'.' && text[0] != L'/'))
        return false;
    // Keeps ordinary chat such as "..." or "/ well" from counting as commands. Testing for the end
    // of the text here is also what allows reading the third character below.
    if (text[1] == 0 || text[1] == text[0] || text[1] == L' ')
        return false;
    return text[2] != L'!';
}

bool uiIsDotCommandUtf8(const char* text) { return text && uiIsDotCommand(wide(text).c_str()); }

int uiDotCmdDispatch(const wchar_t* text)
{
    // A looser test than uiIsDotCommand, looking at the first character only; a text such as ". x"
    // gets further but finds no command for its empty name and is sent.
    if (!text || (text[0] != L'.' && text[0] != L'/'))
        return DOTCMD_SEND;
    std::wstring all = text;
    size_t end = all.find_first_of(L" \t\r\n\v\f");
    // For a single word the search gives npos, and the minimum then brings it down to the word
    // limit.
    std::wstring word = all.substr(0, std::min(end, kWordChars));
    if (word.size() < 1)
        return DOTCMD_SEND;
    const dotCmdInfo* info = findCommand(word.substr(1), nullptr);
    if (!info)
        return DOTCMD_SEND;
    // The handler gets the whole line minus the prefix, so its first word is the command itself:
    // "/recruit bob" arrives as "recruit bob".
    if (info->narrow)
        return info->narrow(narrow(all.substr(1)));
    return info->wide ? info->wide(all.substr(1)) : DOTCMD_SEND;
}

int uiDotCmdDispatchUtf8(const char* text) { return text ? uiDotCmdDispatch(wide(text).c_str()) : DOTCMD_SEND; }

const wchar_t* uiDotCmdRewritten() { return rewritten.c_str(); }

std::vector<std::wstring> uiDotCmdSplit(const wchar_t* text, int max)
{
    std::vector<std::wstring> words;
    if (!text)
        return words;
    const std::wstring s = text;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t'))
            ++i;
        if (i >= s.size())
            break;
        // The command word is not counted against max. With max 1, "remove bob confirm" stops
        // after "bob" and returns only that.
        if (!words.empty() && int(words.size()) - 1 >= max)
            break;
        wchar_t quote = (s[i] == L'"' || s[i] == L'\'') ? s[i] : 0;
        size_t start = quote ? i + 1 : i;
        // A quoted word runs to the next quote of the same kind, so the other kind may stand
        // inside it. A missing closing quote takes the rest of the text.
        size_t stop = s.find(quote ? quote : L' ', start);
        if (stop == std::wstring::npos)
            stop = s.size();
        words.push_back(s.substr(start, stop - start));
        i = stop < s.size() ? stop + 1 : stop;  // the character that ended the word is skipped
    }
    if (!words.empty())
        words.erase(words.begin());  // the command word
    return words;
}

const wchar_t* uiDotCmdComplete(const wchar_t* text, bool repeated)
{
    Completion& c = completion;
    // A repeated Tab steps through the matches of the first press and ignores the text passed in;
    // without earlier matches it starts a new completion.
    if (repeated && !c.candidates.empty()) {
        // Wraps from the last match to the first. With no aliases set, "/rec" gives "/recruit ",
        // then "/recruiting ", then "/recruit " again.
        c.index = (c.index + 1) % c.candidates.size();
        c.result = c.candidates[c.index] + L" ";
    } else {
        c.result = text ? text : L"";
        c.prefix = 0;
        c.candidates.clear();
        c.index = 0;
        // A lone prefix, or text that is not a command, comes back as it was.
        if (c.result.size() > 1 && (c.result[0] == L'/' || c.result[0] == L'.')) {
            c.prefix = c.result[0];
            std::wstring rest = lower(c.result.substr(1));
            c.result = c.result.substr(1);
            if (!rest.empty()) {
                // Names and aliases are both offered, so a command can be completed by either
                // word.
                for (const auto& [name, info] : registry) {
                    if (name.size() >= rest.size() && lower(name.substr(0, rest.size())) == rest)
                        c.candidates.push_back(name);
                    if (info.alias.size() >= rest.size() && lower(info.alias.substr(0, rest.size())) == rest)
                        c.candidates.push_back(info.alias);
                }
            }
            if (!c.candidates.empty()) {
                // Aliases are mixed in among the names, so the map's own order is not enough.
                std::sort(c.candidates.begin(), c.candidates.end());
                c.result = c.candidates[0] + L" ";
            }
        }
    }
    // The matches are stored without a prefix, so the typed one is put back on every press; with
    // no match "/zz" comes back unchanged.
    if (c.prefix)
        c.result.insert(c.result.begin(), c.prefix);
    // Points into the shared state, so the text must be used or copied before the next call.
    return c.result.c_str();
}
