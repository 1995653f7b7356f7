/*
 * Records drawing calls as commands and replays them later in the order they came. While immediate
 * is clear, an overridden drawing call appends a GuiCommand with its arguments and a copy of the
 * current state; while it is set, the call goes straight to the Graphics version. Flush sets that
 * flag, brings back the state of one command after another, draws them and then discards the list.
 * Images and fonts are held as bare pointers, so they must stay alive until the commands are
 * flushed or cleared.
 */
#include "framework/graphics/GuiGraphics.h"

#include "framework/data/Maths.h"
#include "framework/graphics/Renderer.h"

namespace Lark {

GuiGraphics::GuiGraphics() = default;

// The returned reference points into the vector and holds good only until the next NewCommand,
// which may move the storage. The callers fill it in at once and do not keep it.
GuiCommand& GuiGraphics::NewCommand(int kind)
{
    commands.emplace_back();
    GuiCommand& cmd = commands.back();
    cmd.kind = kind;
    // The copy fixes translation, clip, colour, font and blending as they are now, so later
    // changes to the context do not reach a command already recorded.
    cmd.state = state;
    return cmd;
}

void GuiGraphics::DrawString(const std::wstring& text, float x, float y, int justify,
                             const LarkMatrix3* transform)
{
    if (immediate) {
        Graphics::DrawString(text, x, y, justify, transform);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kText);
    cmd.text = text;
    cmd.x = x;
    cmd.y = y;
    cmd.count = justify;
    // The matrix is copied because the caller's may be gone by the time of Flush. A null transform
    // stays null in the replay.
    if (transform) cmd.transform = std::make_shared<LarkMatrix3>(*transform);
}

void GuiGraphics::SubmitImageTransformed(Image* image, const Matrix3x3* m,
                                         const ImageDrawParams* params)
{
    if (immediate) {
        Graphics::SubmitImageTransformed(image, m, params);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kImageTransformed);
    cmd.image = image;
    // Flush passes the addresses of the command's own matrix and params, so a null argument here
    // is replayed as the default-constructed value, not as null.
    if (m) cmd.matrix = *m;
    if (params) cmd.params = *params;
}

void GuiGraphics::SubmitImage(Image* image, float x, float y, const ImageDrawParams* params)
{
    if (immediate) {
        Graphics::SubmitImage(image, x, y, params);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kImage);
    cmd.image = image;
    cmd.x = x;
    cmd.y = y;
    if (params) cmd.params = *params;
}

void GuiGraphics::SubmitFillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour)
{
    if (immediate) {
        Graphics::SubmitFillRectTransformed(m, w, h, colour);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kFillRectTransformed);
    if (m) cmd.matrix = *m;
    cmd.w = w;
    cmd.h = h;
    cmd.colour = colour;
}

void GuiGraphics::SubmitRect(float x, float y, float w, float h, uint32_t colour)
{
    if (immediate) {
        Graphics::SubmitRect(x, y, w, h, colour);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kRect);
    cmd.x = x;
    cmd.y = y;
    cmd.w = w;
    cmd.h = h;
    cmd.colour = colour;
}

void GuiGraphics::SubmitLine(float x1, float y1, float x2, float y2, uint32_t colour)
{
    if (immediate) {
        Graphics::SubmitLine(x1, y1, x2, y2, colour);
        return;
    }
    // A line has no size of its own, so w and h hold its second end point.
    GuiCommand& cmd = NewCommand(GuiCommand::kLine);
    cmd.x = x1;
    cmd.y = y1;
    cmd.w = x2;
    cmd.h = y2;
    cmd.colour = colour;
}

void GuiGraphics::SubmitImageBatch(Image* image, const ImageBatchItem* items, int count)
{
    if (immediate) {
        Graphics::SubmitImageBatch(image, items, count);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kImageBatch);
    cmd.image = image;
    // The items are copied, so the caller may reuse its array at once. A null array or a count of
    // zero or less leaves the list empty, and Flush then skips the command.
    if (items && count > 0) cmd.items.assign(items, items + count);
    cmd.count = static_cast<int>(cmd.items.size());
}

void GuiGraphics::SubmitImageQuads(Image* image, const ImageQuadItem* items, int count)
{
    if (immediate) {
        Graphics::SubmitImageQuads(image, items, count);
        return;
    }
    GuiCommand& cmd = NewCommand(GuiCommand::kImageBatch);
    cmd.image = image;
    if (items && count > 0) {
        cmd.items.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ImageQuadItem& q = items[i];
            ImageBatchItem& b = cmd.items[static_cast<size_t>(i)];
            // Quads are recorded as batch items, which are placed by their centre instead of their
            // top-left corner. A quad at (10, 20) of size 8 x 4 gets a translation to (14, 22).
            b.matrix = MakeTranslationMatrix3(q.x + q.width * 0.5f, q.y + q.height * 0.5f);
            b.width = q.width;
            b.height = q.height;
            b.srcX = q.srcX;
            b.srcY = q.srcY;
            b.srcW = q.srcW;
            b.srcH = q.srcH;
            b.colour = q.colour;
        }
    }
    cmd.count = static_cast<int>(cmd.items.size());
}

void GuiGraphics::Flush()
{
    // Both flags go up before any state call. StateRenderer yields a renderer only while
    // DrawsImmediately is true, and immediate sends a virtual Submit call made by the base class
    // on to Graphics. Otherwise such a call would append to commands inside the loop and could
    // leave cmd dangling.
    replaying = 1;
    immediate = 1;
    PushState();
    for (size_t i = 0; i < commands.size(); ++i) {
        const GuiCommand& cmd = commands[i];
        // The assignment changes only the fields of this object. Blending, clip, filter and wrap
        // mode are set again below so that the renderer learns of them before the command draws.
        state = cmd.state;
        if (Renderer* r = RendererPtr()) r->SetBlendFunc(state.blendSrc, state.blendDst);
        SetClipFloatRect(state.clip);
        SetLinearFilter(state.linearFilter != 0);
        SetWrapMode(state.wrapMode);
        switch (cmd.kind) {
        case GuiCommand::kImage:
            Graphics::SubmitImage(cmd.image, cmd.x, cmd.y, &cmd.params);
            break;
        case GuiCommand::kImageTransformed:
            Graphics::SubmitImageTransformed(cmd.image, &cmd.matrix, &cmd.params);
            break;
        case GuiCommand::kFillRectTransformed:
            Graphics::SubmitFillRectTransformed(&cmd.matrix, cmd.w, cmd.h, cmd.colour);
            break;
        case GuiCommand::kRect:
            Graphics::SubmitRect(cmd.x, cmd.y, cmd.w, cmd.h, cmd.colour);
            break;
        case GuiCommand::kLine:
            Graphics::SubmitLine(cmd.x, cmd.y, cmd.w, cmd.h, cmd.colour);
            break;
        case GuiCommand::kImageBatch:
            if (!cmd.items.empty())
                Graphics::SubmitImageBatch(cmd.image, cmd.items.data(),
                                           static_cast<int>(cmd.items.size()));
            break;
        case GuiCommand::kText:
            if (!cmd.text.empty())
                Graphics::DrawString(cmd.text, cmd.x, cmd.y, cmd.count, cmd.transform.get());
            break;
        default:
            break;
        }
    }
    // Runs while the flags are still set, so that the state brought back can reach the renderer as
    // well.
    PopState();
    commands.clear();
    replaying = 0;
    immediate = 0;
}

// The instance is made on the first call and kept until the program ends. SetState replaces the
// drawing state alone, so commands recorded earlier stay queued with their own states.
GuiGraphics* GetGuiGraphics(const Graphics& from)
{
    static GuiGraphics* instance = nullptr;
    static std::unique_ptr<GuiGraphics> owner;
    if (!instance) {
        owner = std::make_unique<GuiGraphics>();
        instance = owner.get();
    }
    instance->SetState(from.GetState());
    return instance;
}

}  // namespace Lark
