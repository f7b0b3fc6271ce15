// Game messages and strategic news: localised host texts with their arguments, joined when they
// arrive in parts, shown with the icons, colour and prefix of their kind.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/frameclock.h"
#include "app/core/loc.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "fx/fx.h"
#include "trn/trn.h"
#include "ui/chat.h"

namespace {

constexpr int kHostTable = 3;

std::wstring accumulation;
bool accumulationComplete = false;
std::wstring composed;
int buzzerUntil = 0;

void clientOrders(const std::wstring& text)
{
    if (GameClient* client = GameClient::Instance())
        client->SetOrdersText(text);
}

int frameSeconds() { return gameloopSeconds; }

void playInterfaceSound(const char* path, float volume) { uiPlaySound(path, 1, volume, nullptr); }

// The host's away notices set and clear the away mark.
void setAway(bool away) { uiSetAfkTime(away ? gameloopTime : 0); }

// The control point an object belongs to: the object itself or the first control point among its
// parents (at most 64 steps, so a loop in the data ends the walk); null when none.
const StratDB::StratObject* controlPointOf(StratDB::StratObject* object)
{
    for (int step = 0; object && step < 64; ++step) {
        if (object->stratClass == CLASS_CP)
            return object;
        object = object->ParentStratObject();
    }
    return nullptr;
}

bool missionConcerns(const void* objectId) { return uiChatMissionConcerns(*static_cast<const FULL_OBJ_ID*>(objectId)); }

const char* objectName(const void* objectId)
{
    const StratDB::StratObject* object = FindStratObject(*static_cast<const FULL_OBJ_ID*>(objectId));
    return object ? object->Name() : nullptr;
}

}  // namespace

bool uiChatMissionConcerns(const DorvObjectId& objectId)
{
    const GameClient* client = GameClient::Instance();
    const qx3::Client::classdata* data = client ? client->GetClassData() : nullptr;
    if (!data || data->currentMission.id == 0 || data->currentMission.status > 1)
        return false;
    const StratDB::StratObject* cp = controlPointOf(FindStratObject(objectId));
    if (!cp)
        return false;
    for (const sdm_lookup_id* end : {&data->currentMission.target, &data->currentMission.origin})
        if (controlPointOf(FindStratObject(end)) == cp)
            return true;
    return false;
}

namespace {

GameMessageHooks defaults()
{
    GameMessageHooks h;
    h.playSound = playInterfaceSound;
    h.setAway = setAway;
    h.setOrders = clientOrders;
    h.missionConcerns = missionConcerns;
    h.objectName = objectName;
    h.nowSeconds = frameSeconds;
    return h;
}

GameMessageHooks gMessageHooks = defaults();

// Puts the arguments into a template in one pass over the template only, so argument text is
// never searched for placeholders: "{1}" and "{2}" take arguments 1 and 2, and outside the host
// table the first and second "%ls" do too. An empty or missing argument shows as "?null?".
std::wstring fillArguments(const std::wstring& templ, const wchar_t* a1, const wchar_t* a2, bool printfToo)
{
    const std::wstring args[2] = {a1 && *a1 ? a1 : L"?null?", a2 && *a2 ? a2 : L"?null?"};
    std::wstring out;
    int next = 0;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == L'{' && i + 2 < templ.size() && (templ[i + 1] == L'1' || templ[i + 1] == L'2') &&
            templ[i + 2] == L'}') {
            out += args[templ[i + 1] - L'1'];
            i += 2;
        } else if (printfToo && next < 2 && templ.compare(i, 3, L"%ls") == 0) {
            out += args[next++];
            i += 2;
        } else {
            out += templ[i];
        }
    }
    return out.substr(0, 4096);
}

struct KindStyle {
    int kind;
    int icons[3];
    uint32_t colour;
    bool prefix;
};
const KindStyle kStyles[] = {
    {-1, {-1, -1, -1}, 0xff00ff00u, false}, {0, {17, -1, -1}, 0xffffff00u, false},
    {1, {-1, -1, 23}, 0xff00ff00u, false},  {2, {-1, -1, 23}, 0xff00ffffu, true},
    {242, {-1, -1, 23}, 0xff00ffffu, true}, {3, {-1, -1, -1}, 0xff0000ffu, true},
    {40, {-1, -1, -1}, 0xff0000ffu, true},  {46, {-1, 16, 21}, 0xffffff00u, false},
    {47, {-1, 15, 21}, 0xffffff00u, false}, {49, {-1, -1, 23}, 0xff00ff00u, true},
    {169, {-1, -1, 28}, 0xff007fffu, false}, {623, {-1, -1, 28}, 0xff007fffu, false},
    {197, {17, 15, 21}, 0xffffffffu, true}, {198, {17, 16, 21}, 0xffffffffu, true},
    {253, {-1, -1, -1}, 0xff00ff00u, true}, {280, {-1, -1, 12}, 0xffdc7c1eu, false},
    {298, {-1, -1, 11}, 0xff40c060u, false},
};
const KindStyle kOther = {0, {-1, -1, -1}, 0xff00ff00u, true};

// An object id is set when its id field, or its cell coordinates without their low four bits,
// differ from the empty id's.
bool objectSet(const DorvObjectId& o) { return o.id != 0 || (o.x >> 4) != 0 || (o.y >> 4) != 0; }

}  // namespace

void uiChatSetGameMessageHooks(const GameMessageHooks& h)
{
    // What the caller leaves out is the game's own.
    const GameMessageHooks d = defaults();
    gMessageHooks = h;
    if (!gMessageHooks.playSound)
        gMessageHooks.playSound = d.playSound;
    if (!gMessageHooks.setAway)
        gMessageHooks.setAway = d.setAway;
    if (!gMessageHooks.setOrders)
        gMessageHooks.setOrders = d.setOrders;
    if (!gMessageHooks.missionConcerns)
        gMessageHooks.missionConcerns = d.missionConcerns;
    if (!gMessageHooks.objectName)
        gMessageHooks.objectName = d.objectName;
    if (!gMessageHooks.nowSeconds)
        gMessageHooks.nowSeconds = d.nowSeconds;
}

void uiChatResetGameMessages()
{
    accumulation.clear();
    accumulationComplete = false;
    composed.clear();
    buzzerUntil = 0;
}

const wchar_t* uiChatBuildGameMessage(int table, int number, const wchar_t* a1, const wchar_t* a2)
{
    if (table == kHostTable && number >= -1000 && number <= -997) {
        if (accumulationComplete) {
            accumulation.clear();
            accumulationComplete = false;
        }
        const std::wstring part = a1 ? a1 : L"";
        if (number == -1000) {
            accumulation = part;
        } else {
            if (!accumulation.empty())
                accumulation += number == -999 ? L"\n" : L" ";
            accumulation += part;
        }
        // A text in parts is bounded like any chat line.
        if (accumulation.size() > 4096)
            accumulation.resize(4096);
        if (number != -997)
            return nullptr;
        accumulationComplete = true;
        return accumulation.c_str();
    }
    composed = fillArguments(uiChatLocalize(locKey(table, number)), a1, a2, table != kHostTable);
    return composed.c_str();
}

void uiChatShowGameMessage(int table, int kind, int number, const wchar_t* text1, const wchar_t* text2)
{
    const KindStyle* style = &kOther;
    for (const KindStyle& s : kStyles)
        if (s.kind == kind)
            style = &s;
    const wchar_t* text = uiChatBuildGameMessage(table, number, text1, text2);

    // What the kind does besides showing the line happens even without a chat list.
    if (kind == 1 && (number == 4 || number == 5) && gMessageHooks.setAway)
        gMessageHooks.setAway(number == 4);
    if (kind == 3) {
        const int now = gMessageHooks.nowSeconds ? gMessageHooks.nowSeconds() : 0;
        if (now >= buzzerUntil) {
            if (gMessageHooks.playSound)
                gMessageHooks.playSound("sounds/buzzer.wav", 0.5f);
            buzzerUntil = now + 3;
        }
    }
    if (!text)
        return;
    if (kind == 253 && number != 20 && gMessageHooks.setOrders)
        gMessageHooks.setOrders(text);

    // The prefix is the kind's name in the host table; a kind the table has no name for shows its
    // key between question marks, as every missing text does.
    std::wstring prefix;
    if (style->prefix)
        prefix = std::wstring(uiChatLocalize(locKey(kHostTable, kind))).substr(0, 28) + L": ";
    uiChatAddLine(style->icons[0], style->icons[1], style->icons[2], style->colour, prefix + text);
}

void uiChatStratNews(const Chat::GCIMessage& message, bool quiet)
{
    struct News {
        int type, number, event;
        const char* word;
        bool second;
    };
    static const News kNews[] = {
        {1, 125, 19, "captured", true},     {2, 126, 19, "acquired", true},    {3, 127, 19, "liberated", true},
        {4, 128, 19, "deliberated", true},  {5, 129, 18, "captured", false},   {6, 130, 18, "acquired", false},
        {7, 131, 18, "liberated", false},   {8, 132, 18, "deliberated", false}, {9, 245, 23, nullptr, false},
        {10, 246, 24, "ground", false},     {11, 247, 24, "armor", false},     {12, 248, 24, "air", false},
        {13, 249, 24, "sea", false},        {16, 519, 21, "withdrawn", false},
    };
    char text[Chat::GCIMessage::kTextBytes + 2];
    const size_t n = strnlen(message.text, sizeof message.text);
    std::memcpy(text, message.text, n);
    text[n] = 0;
    const std::wstring wide = uiUtf8ToWide(text);
    const News* news = nullptr;
    for (const News& n : kNews)
        if (n.type == message.type)
            news = &n;
    if (!news) {
        if (!quiet)
            uiChatShowGameMessage(0, 0, 0, wide.c_str(), nullptr);
        return;
    }
    if (gMessageHooks.missionConcerns && gMessageHooks.missionConcerns(&message.object1)) {
        const void* object = news->second ? static_cast<const void*>(&message.object2) : &message.object1;
        const char* name = gMessageHooks.objectName ? gMessageHooks.objectName(object) : nullptr;
        if (name) {
            if (news->word)
                uiGameEvent(news->event, "'%s','%s'", news->word, name);
            else
                uiGameEvent(news->event, "'%s'", name);
        }
    }
    if (news->type == 9 && objectSet(message.object2)) {
        Chat::GCIMessage again = message;
        again.type = 1;
        uiChatStratNews(again, true);
    }
    if (!quiet) {
        std::printf("[news] game message %d: %s\n", news->number, text);
        uiChatShowGameMessage(0, 0, news->number, wide.c_str(), nullptr);
    }
}
