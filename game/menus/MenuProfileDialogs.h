#pragma once
// Two dialogs around the profile store. The corruption report tells the
// player that some stored profiles could not be read (and were kept); it
// closes on OK. Over its own layout the same report tells that a save
// failed. The sign-in dialog asks the profile manager to sign a
// platform user in; no platform sign-in exists here, so it shows its failure
// part ("FailedDialog" in place of "Dialog") as soon as it is loaded, or,
// without that part, closes at once and runs its on-failed callback.

#include <functional>
#include <memory>
#include <string>

#include "game/menus/MenuBase.h"

class TProfile;

class TMenuReportProfileCorruptionDialog : public TMenuBase {
public:
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;
};

class TMenuSignInDialog : public TMenuBase {
public:
    void SetOnSignedIn(std::function<void()> callback) { onSignedIn = std::move(callback); }
    void SetOnFailed(std::function<void()> callback) { onFailed = std::move(callback); }

    // The layout, then the sign-in starts.
    bool Load() override;
    void OnButtonClick(const ButtonPtr& button) override;
    void OnKeyDown(int vk) override;
    // The sign-in step: signed in closes the dialog; otherwise the sign-in is
    // asked (again) of the profile manager, and when it cannot run the
    // failure part shows. The profile is not used.
    void OnSignInResult(bool signedIn, const std::shared_ptr<TProfile>& profile);

private:
    void Fail();

    std::function<void()> onSignedIn;
    std::function<void()> onFailed;
};

std::shared_ptr<TMenuBase> CreateMenuReportProfileCorruptionDialog(const std::shared_ptr<TApplication>& application,
                                                                   const std::string& path);
std::shared_ptr<TMenuBase> CreateMenuSignInDialog(const std::shared_ptr<TApplication>& application,
                                                  const std::string& path);
