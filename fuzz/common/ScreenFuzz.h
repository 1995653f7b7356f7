// Shared set-up of the fuzz targets that run menu screens headless: the
// private folder mounted first, pictures decoded by the headless image, a
// resource manager, a 1024 x 768 zoom, and data problems kept quiet
// (thousands of loads would fill the output with their reports).
#pragma once

#include <memory>

#include "framework/app/System.h"
#include "framework/app/ZoomManager.h"
#include "framework/data/DataProblems.h"
#include "framework/graphics/HeadlessImage.h"
#include "framework/resources/ResourceManager.h"
#include "fuzz/common/TempFolder.h"

inline std::shared_ptr<Lark::Image> ScreenFuzzHeadlessImage() { return std::make_shared<Lark::HeadlessImage>(); }

inline void ScreenFuzzInit(const char* tag) {
  fuzz_support::MountTempFolder(tag);
  Lark::ResourceManager::SetImageFactory(&ScreenFuzzHeadlessImage);
  auto resources = std::make_shared<Lark::ResourceManager>();
  Lark::GetSystem()->resourceManager = resources;
  Lark::SharedResourceManager = resources;
  auto zoom = std::make_shared<Lark::WinZoomManager>();
  zoom->SetLogicalSize(1024, 768);
  zoom->SetWindowSize(1024, 768, false);
  zoom->Reset();
  Lark::GetSystem()->zoomManager = zoom;
  Lark::SetDataProblemHook([](const std::string&) {});
}
