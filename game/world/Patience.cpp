/*
 * Shows a count of hearts by switching icon clips on and off, and plays an effect for hearts that
 * are lost. CreatePatience collects the icons and starts with all of them counted; the two setters
 * then change icons and count together. AttachTo and Detach move the whole row between parents and
 * remember the original one.
 */
#include "game/world/Patience.h"

#include "framework/scene/Clip.h"
#include "framework/scene/Transform.h"
#include "game/level/GameBase.h"
#include "game/level/IGame.h"

TPatience::TPatience(const std::shared_ptr<IGame>& gamePtr, const ClipPtr& clip) : game(gamePtr), heartsClip(clip) {}

TPatience::~TPatience() = default;

std::shared_ptr<TPatience> CreatePatience(const std::shared_ptr<IGame>& game,
                                          const std::shared_ptr<Lark::ClipBase>& heartsClip) {
    auto patience = std::shared_ptr<TPatience>(new TPatience(game, heartsClip));
    patience->self = patience;
    if (heartsClip) {
        for (const TPatience::ClipPtr& place : heartsClip->GetChildren()) {
            TPatience::ClipPtr icon = place ? place->FindChild("Icon") : nullptr;
            if (!icon) continue;
            TPatience::ClipPtr halfIcon = place->FindChild("HalfIcon");
            if (halfIcon) halfIcon->SetVisible(false);
            patience->icons.push_back(icon);
            // Pushed even when null, so that both lists keep the same index for the same heart.
            patience->halfIcons.push_back(halfIcon);
        }
    }
    patience->count = patience->GetMaxHearts();
    return patience;
}

void TPatience::ShowIcons(int n) {
    for (int i = 0; i < GetMaxHearts(); ++i) {
        if (halfIcons[i] && halfIcons[i]->IsVisible()) halfIcons[i]->SetVisible(false);
        // With 5 places and n = 3, icons 0, 1 and 2 are shown, and 3 and 4 hidden.
        icons[i]->SetVisible(i < n);
    }
}

void TPatience::SetHeartsQuietly(int n) {
    if (n > GetMaxHearts() || n < 0) return;
    ShowIcons(n);
    count = n;
}

void TPatience::SetHearts(int n) {
    if (n > GetMaxHearts() || n < 0) return;
    ShowIcons(n);
    std::shared_ptr<IGame> level = game.lock();
    std::shared_ptr<TGameBase> screen = level ? level->GetScreen() : nullptr;
    // The count still holds the old value here, so it must be updated after the loop. Going from 5
    // to 3 plays the effects of icons 3 and 4; when hearts are won the loop does not run.
    for (int j = n; j < count && screen; ++j) {
        ClipPtr place = icons[j]->GetParent();
        if (place) screen->StartParticles(place->GetFullName() + ".Particle");
    }
    count = n;
}

void TPatience::SetPosition(float x, float y) {
    if (heartsClip) heartsClip->SetWorldPosition(x, y);
}

void TPatience::SetVisible(bool visible) {
    if (heartsClip) heartsClip->SetVisible(visible);
}

void TPatience::AttachTo(const ClipPtr& newParent) {
    if (!heartsClip) return;
    const Lark::LarkVector2 position = heartsClip->GetWorldPosition();
    // Going home first keeps previousParent the original parent and not the one in between.
    if (previousParent) Detach();
    previousParent = heartsClip->GetParent();
    if (previousParent) previousParent->RemoveChild(heartsClip);
    if (newParent) newParent->AddChild(heartsClip);
    // The new parent may stand elsewhere, so the world position read before the move is set again.
    heartsClip->SetWorldPosition(position.x, position.y);
}

// Expects an earlier AttachTo: with no remembered parent the clip ends up under none.
void TPatience::Detach() {
    if (!heartsClip) return;
    const Lark::LarkVector2 position = heartsClip->GetWorldPosition();
    if (ClipPtr parent = heartsClip->GetParent()) parent->RemoveChild(heartsClip);
    if (previousParent) previousParent->AddChild(heartsClip);
    previousParent.reset();
    heartsClip->SetWorldPosition(position.x, position.y);
}
