#pragma once
// Releases what a test put into the System's manager slots by hand, after the
// resource loader has finished, so the next test starts from an empty System.
// The test's own application goes right after the System's share of it, while
// the managers it may still reach are alive.

#include <memory>

#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/resources/ResourceManager.h"

namespace testsupport {

template <class App>
void ReleaseSystemManagers(std::shared_ptr<App>& app)
{
    Lark::WaitForResourceLoader();
    Lark::System* system = Lark::GetSystem();
    system->application.reset();
    app.reset();
    system->osServices.reset();
    system->inputManager.reset();
    system->musicInterface.reset();
    system->soundManager.reset();
    system->zoomManager.reset();
    system->renderer.reset();
    system->resourceManager.reset();
    system->profileManager.reset();
    Lark::SharedResourceManager.reset();
}

}  // namespace testsupport
