// The brigade script object: a copy of a brigade's detail (from a summary, a detail or the unit
// registry), its officers as two script arrays, and its command state from the client's
// brigade-control list.
#include <cstring>

#include "client/missionrecords.h"
#include "ui/js_client.h"

using kaui::js::jsval;

namespace jsclient {
namespace {

kaui::js::Class kBrigadeClass = {"brigade"};

enum {
    kMotd, kName, kId, kDivision, kDivisionId, kMissions, kPopulationRank, kMotto = 8, kNick,
    kOfficers, kOwner = 12, kOwnerRank, kMobileSpawns = 15, kIsBrigade, kCallsign = 18, kOic,
    kOicRank, kCanVote, kCanTakeCharge, kActiveOic, kCommander, kCommanderRank
};

const kaui::js::PropertySpec kProps[] = {
    {"motd", kMotd, kFixed},
    {"name", kName, kFixed},
    {"id", kId, kFixed},
    {"division", kDivision, kFixed},
    {"divisionid", kDivisionId, kFixed},
    {"missions", kMissions, kFixed},
    {"populationrank", kPopulationRank, kFixed},
    {"motto", kMotto, kFixed},
    {"nick", kNick, kFixed},
    {"officers", kOfficers, kFixed},
    {"owner", kOwner, kFixed},
    {"ownerrank", kOwnerRank, kFixed},
    {"mobilespawns", kMobileSpawns, kFixed},
    {"isbrigade", kIsBrigade, kFixed},
    {"callsign", kCallsign, kFixed},
    {"oic", kOic, kFixed},
    {"oicrank", kOicRank, kFixed},
    {"canvote", kCanVote, kFixed},
    {"cantakecharge", kCanTakeCharge, kFixed},
    {"activeoic", kActiveOic, kFixed},
    {"commander", kCommander, kFixed},
    {"commanderrank", kCommanderRank, kFixed},
    {nullptr, 0, 0},
};

const kaui::js::FunctionSpec kNoFunctions[] = {{nullptr, nullptr, 0, 0}};

// A bounded text of a fixed character field.
std::string fieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

class jsBrigade : public kaui::js::Object {
public:
    jsBrigade() : kaui::js::Object(&kBrigadeClass, kNoFunctions, kProps) {
        names_ = new kaui::js::Array();
        ranks_ = new kaui::js::Array();
    }

    void Finish() {
        Define(this, "officernames", names_.get());
        Define(this, "officerranks", ranks_.get());
        Define(this, "country", NewCountry(detail.country));
        if (BranchName(detail.branch)) Define(this, "branch", kaui::js::NewString(BranchName(detail.branch)));
    }

    void SetDetail(const BrigadeDetail& d) {
        detail = d;
        names_->Clear();
        ranks_->Clear();
        const int count = detail.officerCount < BrigadeDetail::kOfficersMax
                              ? detail.officerCount
                              : BrigadeDetail::kOfficersMax;
        for (int i = 0; i < count; ++i) {
            names_->SetElement(NameValue(detail.officers[i].name), unsigned(i));
            ranks_->SetElement(NewRank(detail.country, detail.branch, detail.officers[i].rank),
                               unsigned(i));
        }
    }

    bool GetProperty(int id, jsval* vp) override {
        const BrigadeControlList* control =
            CurrentClient() ? CurrentClient()->FindBrigadeControlList(detail.id) : nullptr;
        const bool hasOfficer = control && control->officer != 0;
        const HCUnit* unit = HCUnit::FindById(detail.id);
        const HCUnit* parent = unit && unit->parent ? unit->parent : HCUnit::FindById(detail.parentId);
        switch (id) {
        case kMotd: *vp = kaui::js::NewString(fieldText(detail.motd, sizeof detail.motd).c_str()); break;
        case kName: *vp = kaui::js::NewUTF8String(fieldText(detail.name, sizeof detail.name).c_str()); break;
        case kId: *vp = kaui::js::IntValue(detail.id); break;
        case kDivision:
            *vp = kaui::js::NewUTF8String(parent ? fieldText(parent->name, sizeof parent->name).c_str() : "");
            break;
        case kDivisionId: *vp = kaui::js::IntValue(detail.parentId); break;
        case kMissions: *vp = kaui::js::IntValue(detail.missions); break;
        case kPopulationRank: *vp = kaui::js::IntValue(detail.populationRank); break;
        case kMotto: *vp = kaui::js::NewString(fieldText(detail.motto, sizeof detail.motto).c_str()); break;
        case kNick:
            *vp = kaui::js::NewUTF8String(fieldText(detail.shortName, sizeof detail.shortName).c_str());
            break;
        case kOfficers: *vp = kaui::js::IntValue(detail.officerCount); break;
        case kOwner: *vp = NameValue(detail.owner); break;
        case kOwnerRank: *vp = NewRank(detail.country, detail.branch, detail.ownerRank)->Val(); break;
        case kMobileSpawns: *vp = kaui::js::IntValue(detail.mobileSpawns); break;
        case kIsBrigade: *vp = kaui::js::BoolValue(detail.type == 1); break;
        case kCallsign:
            *vp = kaui::js::NewString(fieldText(detail.callsign, sizeof detail.callsign).c_str());
            break;
        case kOic: *vp = hasOfficer ? NameValue(control->officer) : kaui::js::NewString(""); break;
        case kOicRank:
            // The control list carries no rank of the officer in charge.
            *vp = NewRank(detail.country, detail.branch, 0)->Val();
            break;
        case kCanVote: *vp = kaui::js::BoolValue(control && control->flag1); break;
        case kCanTakeCharge: *vp = kaui::js::BoolValue(control && control->flag2); break;
        case kActiveOic: *vp = kaui::js::BoolValue(hasOfficer); break;
        case kCommander: *vp = NameValue(hasOfficer ? control->officer : detail.owner); break;
        case kCommanderRank:
            *vp = NewRank(detail.country, detail.branch, hasOfficer ? 0 : detail.ownerRank)->Val();
            break;
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    BrigadeDetail detail;

private:
    kaui::js::root_ptr<kaui::js::Array> names_, ranks_;
};

}  // namespace

kaui::js::Object* NewBrigade(const BrigadeSummary& summary) {
    jsBrigade* b = new jsBrigade();
    static_cast<BrigadeSummary&>(b->detail) = summary;
    b->Finish();
    return b;
}

kaui::js::Object* NewBrigade(const BrigadeDetail& detail) {
    jsBrigade* b = new jsBrigade();
    b->SetDetail(detail);
    b->Finish();
    return b;
}

kaui::js::Object* NewBrigadeById(uint16_t id) {
    jsBrigade* b = new jsBrigade();
    if (const HCUnit* unit = HCUnit::FindById(id)) static_cast<HCUnit&>(b->detail) = *unit;
    else b->detail.id = 0;
    b->Finish();
    return b;
}

void SetBrigadeDetail(kaui::js::Object* brigade, const BrigadeDetail& detail) {
    if (jsBrigade* b = dynamic_cast<jsBrigade*>(brigade)) b->SetDetail(detail);
}

uint16_t BrigadeId(jsval v) {
    jsBrigade* b = kaui::js::Cast<jsBrigade>(v);
    return b ? b->detail.id : 0;
}

}  // namespace jsclient
