// The script objects of the six chat channel slots: a slot's name, receive and transmit flags.
// Writing the name asks the chat host to tune the slot (the slot changes when the host answers);
// writing the receive flag sets it at once and tells the host; the transmit flag is the client's
// own (the chat senders read it). Also the members of the mission room, the room where a
// mission's players meet before it starts.
#include <string>

#include "client/Client.h"
#include "client/chat.h"
#include "client/gamerecords.h"
#include "ui/chat.h"
#include "ui/chatviews.h"
#include "ui/js_client.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

using namespace uiprops;

namespace {

kaui::js::Class kChannelClass = {"chatchannel"};

enum { kName, kReceive, kTransmit, kRadioIndex };
const kaui::js::PropertySpec kChannelProps[] = {
    {"name", kName, kWritable},
    {"recv", kReceive, kWritable},
    {"xmit", kTransmit, kWritable},
    {"radioidx", kRadioIndex, kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE},
    {nullptr, 0, 0},
};

int chatConnection() {
    qx3::Client* client = jsclient::CurrentClient();
    return client ? client->GetChatConnection() : -1;
}

class jsChatChannel : public kaui::js::Object {
public:
    explicit jsChatChannel(int slot)
        : kaui::js::Object(&kChannelClass, kNoFunctions, kChannelProps),
          slot_(slot >= 0 && slot < kChatChannels ? slot : 0) {}

    bool GetProperty(int id, kaui::js::jsval* vp) override {
        const ChatChannel* c = chatChannel(slot_);
        switch (id) {
            case kName: *vp = kaui::js::NewWString(c->name.c_str()); break;
            case kReceive: *vp = kaui::js::BoolValue(c->receive); break;
            case kTransmit: *vp = kaui::js::BoolValue(c->transmit); break;
            default: break;  // radioidx never has a value
        }
        return true;
    }

    bool SetProperty(int id, kaui::js::jsval* vp) override {
        ChatChannel* c = chatChannel(slot_);
        switch (id) {
            case kName: {
                // Channel words tune to their channel, anything else to the named channel of
                // its packed name; a missing value tunes to nothing.
                if (kaui::js::IsUndefined(*vp) || kaui::js::IsNull(*vp)) {
                    chatSendTune(chatConnection(), slot_, 0);
                    break;
                }
                const std::string word = uiWideToUtf8(kaui::js::ToWString(*vp));
                chatSendTuneByName(chatConnection(), slot_, word.c_str());
                break;
            }
            case kReceive:
                c->receive = kaui::js::ToBoolean(*vp);
                chatSendChannelFlag(chatConnection(), slot_, c->receive ? 1 : 0);
                break;
            case kTransmit: c->transmit = kaui::js::ToBoolean(*vp); break;
            default: break;
        }
        return true;
    }

private:
    int slot_;
};

}  // namespace

kaui::js::Object* jsNewChatChannel(int slot) { return new jsChatChannel(slot); }

// ---- the mission room ------------------------------------------------------------------------------

namespace {

kaui::js::Class kRoomEntryClass = {"missionroomentry"};

// One member of the mission room before the mission starts (a copy of the room list's entry).
class jsMissionRoomEntry : public kaui::js::Object {
public:
    explicit jsMissionRoomEntry(const RoomListEntry& entry)
        : kaui::js::Object(&kRoomEntryClass, kNoFunctions, nullptr), entry(entry) {}
    RoomListEntry entry;
};

}  // namespace

kaui::js::Object* jsNewMissionRoomEntry(const RoomListEntry& entry, int country, int branch) {
    jsMissionRoomEntry* o = new jsMissionRoomEntry(entry);
    kaui::js::root_ptr<kaui::js::Object> hold(o);
    jsclient::Define(o, "rank", jsclient::NewRank(country, branch, entry.rank));
    // "weapon" (the vehicle type of the entry's weapon) waits for the strategic map's vehicle
    // type objects.
    jsclient::Define(o, "callsign", jsclient::NameValue(entry.callsign));
    static const struct {
        const char* name;
        uint16_t bit;
    } kFlags[] = {{"missionleader", 1}, {"commander", 2}, {"wantscrew", 4}, {"iscrew", 8}, {"spawned", 16}};
    for (const auto& f : kFlags) jsclient::Define(o, f.name, kaui::js::IntValue(entry.flags & f.bit));
    jsclient::Define(o, "serial", kaui::js::NumberValue(entry.serial));
    return o;
}

const RoomListEntry* jsMissionRoomRecord(kaui::js::jsval v) {
    jsMissionRoomEntry* o = kaui::js::Cast<jsMissionRoomEntry>(v);
    return o ? &o->entry : nullptr;
}
