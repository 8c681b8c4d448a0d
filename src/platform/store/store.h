#pragma once
// The object store: model, objects, fetches and contexts on SQLite.
//
// An entity class of the product:
//
//   class VT805CursorSpeedClass : public platform::store::Object {
//   protected:
//       void awakeFromFetch() override { /* non-stored state */ }
//       std::vector<std::string> keysAffecting(std::string_view key) const override {
//           if (key == "sensitivityDisplay") return {"sensitivity"};
//           return {};
//       }
//   };
//   platform::store::ClassRegistry::shared().add<VT805CursorSpeedClass>("CursorSpeed");
//
// Opening, editing and saving:
//
//   auto model = std::make_shared<const Model>(*Model::load(modelFile));
//   auto opened = Context::open(file, model, Mode::ReadWrite);
//   if (opened.status != Status::Ok) ...;             // NotAStore, NewerVersion, ...
//   Context& ctx = *opened.context;
//   auto* cs = ctx.insertAs<VT805CursorSpeedClass>("CursorSpeed");
//   cs->setValue("sensitivity", "400");
//   device->addObject("cursorSpeeds", cs);           // cs->object("device") is device now
//   auto devices = ctx.fetch({"Device", Predicate::equal("vid", 0x46d)});
//   ctx.save();

#include "platform/store/context.h"
#include "platform/store/fetch.h"
#include "platform/store/model.h"
#include "platform/store/object.h"
