// Everything one run of the tool holds, created by the driver and passed by
// reference to each step.
#pragma once

#include "descriptions/description_tables.h"
#include "image/executable_image.h"
#include "image/version_catalogue.h"
#include "image/weapon_attachments.h"
#include "platform/files.h"

namespace torvane {

struct RunState {
  int version = -1;  // catalogue row of the identified build
  ExecutableImage image;
  DescriptionTables descriptions;
  AttachmentBuckets buckets;
  FaultPlan faults;  // test seam: no faults in a real run

  const VersionRecord& record() const { return kVersionCatalogue[version]; }
};

}  // namespace torvane
