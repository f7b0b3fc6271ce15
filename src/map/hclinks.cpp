// The high-command links object and its layer.
#include "map/hclinks.h"

#include "kaui/src/GraphicsContext.h"

HCUnit* HCLinksMapObject::DivisionOf(HCUnit* unit) {
  if (!unit)
    return nullptr;
  // The parent pointer is used when set; otherwise the parent is looked up by its id, which may
  // still find none, so callers must take null.
  if (unit->type == 1)
    return unit->parent ? unit->parent : HCUnit::FindById(unit->parentId);
  return unit->type == 2 ? unit : nullptr;
}

HCLinksMapObject* HCLinksMapObject::ForLayer(StrategicLayer* layer) {
  auto it = layer->entries_.find(0);
  if (it != layer->entries_.end())
    if (auto* links = dynamic_cast<HCLinksMapObject*>(it->second.get()))
      return links;
  auto* links = new HCLinksMapObject(layer);
  // The object is entered twice: entries_ lets the next call find it, and objects_ puts it among
  // the layer's map objects.
  layer->entries_[0] = links;
  layer->objects_->push_back(links);
  return links;
}

void HCLinksMapObject::ShowUnit(StrategicLayer* layer, uint16_t unitId) {
  HCLinksMapObject* links = ForLayer(layer);
  links->focus_ = DivisionOf(HCUnit::FindById(unitId));
  links->object_ = links->focus_ ? FindStratObject(links->focus_->home) : nullptr;
  links->Rebuild();
}

void HCLinksMapObject::ShowStratObject(StrategicLayer* layer, const StratDB::StratObject* object) {
  HCLinksMapObject* links = ForLayer(layer);
  links->object_ = object;
  links->focus_ = nullptr;
  links->Rebuild();
}

void HCLinksMapObject::Rebuild() {
  links_.clear();
  // The divisions of the units listed at the object; with a focus division, that one too.
  std::map<uint16_t, HCUnit*> divisions;
  if (focus_)
    divisions[focus_->id] = focus_;
  if (object_)
    for (uint16_t id : object_->units)
      if (HCUnit* d = DivisionOf(HCUnit::FindById(id)))
        divisions[d->id] = d;
  if (divisions.empty())
    return;
  // Units are taken by parent id alone, whatever their type. Draw keeps only type 1 and, with a
  // focus, only that division's, although the object may have brought in others.
  for (const auto& [id, unit] : HCUnit::Registry())
    if (unit && divisions.count(unit->parentId))
      links_[id] = unit;
}

void HCLinksMapObject::Draw(SuperCellMapView* view) {
  if (links_.empty())
    return;
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  if (!gc)
    return;
  for (const auto& [id, unit] : links_) {
    // The unit is looked up afresh by its id at every draw. If it is gone, DivisionOf gives null
    // and the test of d ends the step before brigade is read.
    HCUnit* brigade = HCUnit::FindById(id);
    HCUnit* d = DivisionOf(brigade);
    if (!d || brigade->type != 1 || (focus_ && d != focus_))
      continue;
    const StratDB::StratObject* from = FindStratObject(brigade->home);
    const StratDB::StratObject* to = FindStratObject(d->home);
    if (!from || !to)
      continue;
    if (d->country == 4)
      gc->SetColor(1, 0, 0, 0.5f);
    else
      gc->SetColor(0, 0, 1, 0.5f);
    // World positions become supercell units here: 25600 is 2.0.
    const float line[4] = {from->posX / 12800.0f, from->posY / 12800.0f, to->posX / 12800.0f,
                           to->posY / 12800.0f};
    mapDrawLines(2, line, false, 5);
  }
  gc->SetColor(1, 1, 1, 1);
}
