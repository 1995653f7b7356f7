/*
 * Turns pointer events into redraw marks and listener calls, and paints the button from the same
 * state. The isDown and isOver flags are only read here, so they must be current before an event
 * arrives. IsPointVisible decides what counts as on the button, first by rectangle and then, if
 * wanted, by mask. Draw later picks an image or a filled frame from the flags.
 */
#include "framework/widgets/ButtonWidget.h"

#include "framework/app/InputManager.h"
#include "framework/app/LarkAppBase.h"
#include "framework/app/System.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"

namespace Lark {

namespace {

// A width of 0 with a name means the whole image, as DrawButtonImage takes it.
bool SlotSet(const std::string& name, const IntRect& rect)
{
    return !name.empty() || rect.width != 0;
}

}  // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener)
    : id(buttonId), listener(buttonListener)
{
    redrawBelow = true;
    // In the order of the colour indices. The two label colours start equal, so hovering alone
    // does not redraw a plain button.
    static const int kDefaultColours[6][3] = {
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
    };
    SetColors(kDefaultColours, 6);
}

ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::SetFont(Font* f)
{
    if (f) font = f;
}

bool ButtonWidget::IsButtonDown() const { return isDown && isOver && !disabled; }

void ButtonWidget::SetButtonRect(int newX, int newY, int newWidth, int newHeight)
{
    Resize(static_cast<float>(newX), static_cast<float>(newY), newWidth, newHeight);
    // Starts at 0, 0 because IsPointVisible takes points relative to the button.
    hitRect = IntRect(0, 0, newWidth, newHeight);
}

// False without a manager, so a button outside a widget tree reports no releases or drags.
bool ButtonWidget::WindowActive() const { return manager != nullptr && manager->IsWindowFocused(); }

// Saves redraws when the pointer crosses a button that looks the same either way. A held button
// counts as changing, since Draw shows it pressed only while the pointer is over it.
bool ButtonWidget::HoverChangesLook() const
{
    return isDown || SlotSet(overImage, overRect) || GetColor(kColorLabel) != GetColor(kColorLabelOver);
}

void ButtonWidget::CountUpdate()
{
    Widget::CountUpdate();
    if (isDown && isOver && listener) listener->ButtonDownTick(id);
}

void ButtonWidget::SetDisabled(bool d)
{
    Widget::SetDisabled(d);
    if (SlotSet(disabledImage, disabledRect)) MarkDirty();
}

void ButtonWidget::MouseEnter()
{
    if (HoverChangesLook()) MarkDirty();
    if (listener) listener->ButtonEnter(id);
}

void ButtonWidget::MouseLeave()
{
    if (HoverChangesLook()) MarkDirty();
    if (listener) listener->ButtonLeave(id);
}

void ButtonWidget::MouseMove(int px, int py)
{
    if (listener) listener->ButtonMouseMove(id, px, py);
}

void ButtonWidget::MouseDown(int /*px*/, int /*py*/, int button, int clicks)
{
    MarkDirty();
    if (listener) listener->ButtonDown(id, button, clicks);
}

void ButtonWidget::MouseUp(int /*px*/, int /*py*/, int button, int /*clicks*/)
{
    // A release away from the button, or while the application is in the
    // background, is no click.
    if (!isOver || !WindowActive()) return;
    MarkDirty();
    // Comes before the listener call, whose handler may remove the button while the manager is
    // still needed here. Other buttons leave the run unmarked.
    if (button == 0) ActsOnceForItsRun();
    if (listener) listener->ButtonUp(id, button);
}

void ButtonWidget::ActsOnceForItsRun()
{
    if (!ActsPerClick() && manager) manager->MarkRunActed();
}

void ButtonWidget::MouseDrag(int px, int py)
{
    if (!isOver || !WindowActive()) return;
    MarkDirty();
    if (listener) listener->ButtonDrag(id, px, py);
}

// The far edges count as inside: a hitRect of 0, 0, 100, 30 accepts (100, 30). Once a named mask
// is in use, a missing or empty one hits nowhere rather than everywhere.
bool ButtonWidget::IsPointVisible(int px, int py)
{
    if (px < hitRect.x || px > hitRect.x + hitRect.width || py < hitRect.y ||
        py > hitRect.y + hitRect.height)
        return false;
    if (hitMaskImage.empty() || !useHitMask) return true;
    return hitMask && hitMask->HitTest(static_cast<float>(px), static_cast<float>(py));
}

void ButtonWidget::SetHitMaskImage(const std::string& name)
{
    // Made once and refilled, so a holder of the mask sees its new contents.
    if (!hitMask) hitMask = std::make_shared<HitMask>();
    if (!name.empty()) {
        Image* image = SharedResourceManager ? SharedResourceManager->GetImagePtr(name) : nullptr;
        hitMask->SetFromImage(image);
    } else {
        hitMask->Clear();
    }
    hitMask->SetThreshold(HitMask::kDefaultButtonThreshold);
    hitMaskImage = name;
}

void ButtonWidget::SetUseHitMask(bool on)
{
    std::shared_ptr<InputManager> input = GetInputManager();
    // Touch blocks switching off as well as on.
    if (input && input->IsTouchActive()) return;
    useHitMask = on;
    // The normal image serves only while no mask is named; a later change of normalImage leaves
    // the mask as it was.
    if (on && hitMaskImage.empty()) SetHitMaskImage(normalImage);
}

void ButtonWidget::DrawButtonImage(Graphics* g, const std::string& imageName,
                                   const IntRect& sourceRect, int dx, int dy)
{
    std::shared_ptr<Image> image =
        SharedResourceManager ? SharedResourceManager->GetImage(imageName) : nullptr;
    if (!image) return;
    const float savedX = g->GetTransX();
    const float savedY = g->GetTransY();
    // The matrix places the image from the button's own x and y, so the current translation is
    // zeroed for the draw and put back after it.
    g->SetTranslation(0.0f, 0.0f);

    LarkMatrix3 m = MakeRotationLarkMatrix3(transform.GetRotation());
    const LarkVector2 scale = transform.GetScale();
    m.Multiply(MakeScaleLarkMatrix3(scale.x, scale.y), m);
    // Carries the image's centre to its place: x 100, dx 1 and an image width of 40 give 121.
    m.Multiply(MakeTranslationLarkMatrix3(x + static_cast<float>(dx) + image->GetWidth() / 2.0f,
                                          y + static_cast<float>(dy) + image->GetHeight() / 2.0f),
               m);

    g->SetColor(Color(255, 255, 255, 255));
    g->SetDrawMode(0);
    g->SetRenderFlag(true);
    g->SetAlphaBlend(true);
    g->SetLinearFilter(linearFilter);
    g->SetPixelSnap(m.IsTranslationOnly());
    g->SetWrapMode(1);
    if (sourceRect.width != 0) {
        const FloatRect src(static_cast<float>(sourceRect.x), static_cast<float>(sourceRect.y),
                            static_cast<float>(sourceRect.width),
                            static_cast<float>(sourceRect.height));
        g->DrawImageTransformedSrcRect(image.get(), &m, src, 0.0f, 0.0f);
    } else {
        g->DrawImageTransformed(image.get(), &m, 0.0f, 0.0f);
    }
    g->SetTranslation(savedX, savedY);
}

void ButtonWidget::DrawLabel(Graphics* g, int colourIndex, float lx, float ly)
{
    g->SetColor(GetColor(colourIndex));
    g->DrawString(label, lx, ly, -1, nullptr);
}

void ButtonWidget::Draw(Graphics* g)
{
    if (skipDraw) return;
    Widget::Draw(g);
    // The same test as IsButtonDown: dragging off a held button drops the pressed look while
    // isDown stays set.
    const bool pressedLook = isDown && isOver && !disabled;

    float x0 = 0.0f;
    float y0 = 0.0f;
    if (font) {
        // Centres the label: a width of 100 and a text of 60 start at 20. A height of 30 and an
        // ascent of 12 give y = (30 + 12 - 2 - 1) / 2 = 19.5.
        x0 = (static_cast<float>(width) - font->StringWidth(label)) * 0.5f;
        const float ascent = font->GetAscent();
        y0 = (static_cast<float>(height) + ascent - ascent / 6.0f - 1.0f) * 0.5f;
    }
    g->SetFont(font);
    const int hoverColour = isOver ? kColorLabelOver : kColorLabel;

    // Only these three names choose image drawing; a disabled image alone leaves the drawn frame.
    if (!normalImage.empty() || !overImage.empty() || !downImage.empty()) {
        if (!pressedLook) {
            // Disabled wins over hover. A held button with the pointer off it still shows the over
            // image, though its label colour follows isOver alone.
            if (disabled && SlotSet(disabledImage, disabledRect))
                DrawButtonImage(g, disabledImage, disabledRect, 0, 0);
            else if ((isOver || isDown) && SlotSet(overImage, overRect))
                DrawButtonImage(g, overImage, overRect, 0, 0);
            else if (SlotSet(normalImage, normalRect))
                DrawButtonImage(g, normalImage, normalRect, 0, 0);
            DrawLabel(g, hoverColour, x0, y0);
        } else {
            // Without a down image the over or normal one stands in, shifted by 1, 1 so that the
            // press shows.
            if (SlotSet(downImage, downRect))
                DrawButtonImage(g, downImage, downRect, 0, 0);
            else if (SlotSet(overImage, overRect))
                DrawButtonImage(g, overImage, overRect, 1, 1);
            else
                DrawButtonImage(g, normalImage, normalRect, 1, 1);
            DrawLabel(g, kColorLabelOver, x0 + 1.0f, y0 + 1.0f);
        }
        return;
    }

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    auto fill = [g, this](int colour, float fx, float fy, float fw, float fh) {
        g->SetColor(GetColor(colour));
        g->FillRect(fx, fy, fw, fh);
    };
    fill(kColorFace, 0, 0, w, h);
    // The light lines stop one short and leave the shared corners to the dark ones: at a width of
    // 100 the top line covers 0 to 98 and the right edge takes column 99.
    if (!pressedLook) {
        fill(kColorLightEdge, 0, 0, w - 1, 1);
        fill(kColorLightEdge, 0, 0, 1, h - 1);
        fill(kColorDarkEdge, 0, h - 1, w, 1);
        fill(kColorDarkEdge, w - 1, 0, 1, h);
        fill(kColorMiddleEdge, 1, h - 2, w - 2, 1);
        fill(kColorMiddleEdge, w - 2, 1, 1, h - 2);
        DrawLabel(g, hoverColour, x0, y0);
    } else {
        // Light and dark trade places and the middle shade moves to the upper left, so the face
        // looks sunk in.
        fill(kColorDarkEdge, 0, 0, w - 1, 1);
        fill(kColorDarkEdge, 0, 0, 1, h - 1);
        fill(kColorLightEdge, 0, h - 1, w, 1);
        fill(kColorLightEdge, w - 1, 0, 1, h);
        fill(kColorMiddleEdge, 1, 1, w - 3, 1);
        fill(kColorMiddleEdge, 1, 1, 1, h - 3);
        DrawLabel(g, hoverColour, x0 + 1.0f, y0 + 1.0f);
    }
}

}  // namespace Lark
