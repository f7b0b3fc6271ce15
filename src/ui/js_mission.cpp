// The mission script object: a copy of one mission record of the mission list or the player's
// current mission.
#include <cstring>

#include "dorv/dorv.h"
#include "ui/js_client.h"

using kaui::js::jsval;

namespace jsclient {
namespace {

kaui::js::Class kMissionClass = {"missionsummary"};
const kaui::js::FunctionSpec kNoFunctions[] = {{nullptr, nullptr, 0, 0}};

const kaui::js::PropertySpec kProps[] = {
    {"mobilespawn", 0, kFixed}, {"amleader", 1, kFixed},   {"timelaunch", 3, kFixed},
    {"poster", 5, kFixed},      {"spawndelay", 6, kFixed}, {"issquadmission", 7, kFixed},
    {"population", 8, kFixed},  {nullptr, 0, 0},
};

class jsMission : public kaui::js::Object {
public:
    explicit jsMission(const MissionDetail& d)
        : kaui::js::Object(&kMissionClass, kNoFunctions, kProps), detail(d) {}

    bool GetProperty(int id, jsval* vp) override {
        qx3::Client* client = CurrentClient();
        switch (id) {
        case 0: *vp = kaui::js::BoolValue(detail.mobileSpawn != 0); break;
        case 1: {
            const MissionDetail* current =
                client && client->GetClassData() ? &client->GetClassData()->currentMission : nullptr;
            *vp = kaui::js::BoolValue(current && current->id == detail.id &&
                                      current->playerIsLeader != 0);
            break;
        }
        case 3: *vp = kaui::js::NumberValue(detail.launchTime); break;
        case 5: *vp = NameValue(detail.poster); break;
        case 6: {
            const uint32_t now = dorvClockSeconds();
            *vp = kaui::js::NumberValue(detail.launchTime > now ? detail.launchTime - now : 0);
            break;
        }
        case 7: *vp = kaui::js::BoolValue(false); break;  // squad missions are not tracked yet
        case 8: *vp = kaui::js::IntValue(detail.population); break;
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    MissionDetail detail;
};

}  // namespace

kaui::js::Object* NewMission(const MissionDetail& detail) {
    static const char* const kTypes[] = {"Point Attack", "Point Defense", "Area Attack",
                                         "Area Defense", "Recon",         "Resupply"};
    jsMission* m = new jsMission(detail);
    Define(m, "id", kaui::js::NumberValue(detail.id));
    Define(m, "typeid", kaui::js::NumberValue(detail.type));
    if (detail.type < 6) Define(m, "type", kaui::js::InternName(kTypes[detail.type]));
    Define(m, "subtype", kaui::js::IntValue(detail.subtype));
    Define(m, "current", kaui::js::BoolValue(detail.current != 0));
    Define(m, "description",
           kaui::js::NewString(std::string(detail.briefing, strnlen(detail.briefing, sizeof detail.briefing)).c_str()));
    return m;
}

MissionDetail* MissionRecord(kaui::js::Object* mission) {
    jsMission* m = dynamic_cast<jsMission*>(mission);
    return m ? &m->detail : nullptr;
}

}  // namespace jsclient
