/*
 * Steers the desktop drag loop from the program's side and prepares the bitmap shown under the
 * cursor. Each poll of QueryContinueDrag finds the window under the pointer and forwards motion to
 * it, remembering that window so that the poll which sees the button released knows where the drop
 * belongs. Two file-level pointers name the running source and its data; they are plain pointers
 * without a counted reference, so SetCurrent must be given nulls before either object goes.
 */
#include "ui/DropSource.h"

#include "graphics/Image.h"
#include "platform/WindowSystem.h"
#include "ui/Application.h"
#include "ui/DataObject.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace QOR {

namespace {

DropSource* g_currentSource = nullptr;
DataObject* g_currentData = nullptr;

void EndApplicationDrag() {
    Application* application = Application::Get();
    if (Window* window = application ? application->GetDragWindow() : nullptr) {
        // The counted reference keeps the window alive while EndDragging runs.
        ObjectPointer<Window> hold(window);
        window->EndDragging(false, false);
    }
}

}  // namespace

DropSource::DropSource(Window* window) : m_window(window) {}

DropSource* DropSource::GetCurrent() { return g_currentSource; }
DataObject* DropSource::GetCurrentData() { return g_currentData; }
void DropSource::SetCurrent(DropSource* source, DataObject* data) {
    g_currentSource = source;
    g_currentData = data;
}

int32_t DropSource::QueryContinueDrag(bool escapePressed, int32_t keyState) {
    Application* application = Application::Get();
    if (escapePressed) {
        EndApplicationDrag();
        return DR_CANCEL;
    }
    int32_t modifiers = 0;
    if (keyState & DKS_SHIFT) modifiers |= Platform::MB_SHIFT;
    if (keyState & DKS_CONTROL) modifiers |= Platform::MB_CONTROL;
    if (keyState & DKS_LEFT_BUTTON) {
        int32_t x = 0, y = 0;
        Window* window = application ? application->GetWindowUnderCursor(x, y) : nullptr;
        // The window system may still name the window that had the mouse before the drag
        // loop took the pointer: only a window that holds the point counts.
        if (window) {
            const Rectangle& rect = window->GetRect();
            // GetRect supplies only the size here, because x and y are compared as window
            // coordinates: with a width of 200, x from 0 to 199 is inside.
            if (x < 0 || y < 0 || x >= rect.width || y >= rect.height) window = nullptr;
        }
        // Repeated polls at one point send no further motion. The last position starts at -1,
        // which no accepted point can equal, so the first point inside is forwarded; coming back
        // from outside also counts as a change because m_window was null meanwhile.
        const bool changed = window != m_window || x != m_lastX || y != m_lastY;
        m_window = window;
        if (!window) return DR_OK;
        if (changed) {
            m_lastX = x;
            m_lastY = y;
            ObjectPointer<Window> hold(window);
            window->OnMouseMotion(View::MOUSE_LEFT_BUTTON, x, y, modifiers);
        }
        return DR_OK;
    }
    // The window remembered by the last poll may have been destroyed since, so it is checked
    // before use. A live one gets the mouse release and finishes the drag itself.
    if (m_window && Window::IsLive(m_window)) {
        int32_t x = 0, y = 0;
        ObjectPointer<Window> hold(m_window);
        m_window->GetMouse(x, y);
        m_window->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, x, y, modifiers);
        return DR_DROP;
    }
    // Outside the windows the files are written first, while the window's drag still holds its
    // item; ending the drag deletes that item.
    if (application) application->WriteDragFiles();
    EndApplicationDrag();
    return DR_DROP;
}

void DropSource::SetDragImage(Image* image, DataObject* data, int32_t width, int32_t height,
                              int32_t hotSpotX, int32_t hotSpotY) {
    const int bytes = image ? image->GetBytesPerPixel() : 0;
    const bool usable = image && image->GetData() && image->GetWidth() > 0 &&
                        image->GetHeight() > 0 && width > 0 && height > 0 &&
                        Image::CountPixels(width, height, 1) >= 0 &&
                        (bytes == 1 || bytes == 3 || bytes == 4);
    // The flag is raised on the data object for the whole conversion and lowered at the end on
    // both branches.
    if (data) data->SetStoringImage(true);
    if (!usable) {
        // Bytes are blue, green, red, alpha: magenta with zero alpha.
        m_bitmap = {255, 0, 255, 0};
        m_bitmapWidth = m_bitmapHeight = 1;
        m_hotSpotX = m_hotSpotY = 0;
    } else {
        const int32_t format = image->GetFormat();
        const bool swapRedBlue = format == Image::IT_RGB888 || format == Image::IT_RGBA8888;
        m_bitmap.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        const int sourceWidth = image->GetWidth(), sourceHeight = image->GetHeight();
        // Nearest-pixel scaling: with 4 source rows and a height of 2, row 0 reads source row 3
        // and row 1 reads 3 - 1 * 4 / 2 = 1.
        for (int32_t row = 0; row < height; ++row) {
            // Bottom-up source rows become top-down bitmap rows.
            const int sourceRow =
                sourceHeight - 1 - static_cast<int>(int64_t{row} * sourceHeight / height);
            for (int32_t column = 0; column < width; ++column) {
                // The 64-bit product cannot overflow, and since column is below width the result
                // stays below sourceWidth.
                const int sourceColumn = static_cast<int>(int64_t{column} * sourceWidth / width);
                const unsigned char* pixel =
                    image->GetData() +
                    (static_cast<size_t>(sourceRow) * sourceWidth + sourceColumn) * bytes;
                uint8_t bgra[4];
                if (bytes == 1) {
                    bgra[0] = bgra[1] = bgra[2] = pixel[0];
                    bgra[3] = 255;
                } else {
                    // RGB888 and RGBA8888 store red first, so bytes 0 and 2 trade places; the
                    // other 3- and 4-byte formats are copied in order.
                    bgra[0] = pixel[swapRedBlue ? 2 : 0];
                    bgra[1] = pixel[1];
                    bgra[2] = pixel[swapRedBlue ? 0 : 2];
                    bgra[3] = bytes == 4 ? pixel[3] : 255;
                }
                // The colour key replaces whatever colour a fully transparent pixel had; alpha
                // stays 0.
                if (bgra[3] == 0) {
                    bgra[0] = 255;
                    bgra[1] = 0;
                    bgra[2] = 255;
                }
                uint8_t* out = &m_bitmap[(static_cast<size_t>(row) * width + column) * 4];
                for (int i = 0; i < 4; ++i) out[i] = bgra[i];
            }
        }
        m_bitmapWidth = width;
        m_bitmapHeight = height;
        m_hotSpotX = hotSpotX;
        m_hotSpotY = hotSpotY;
    }
    if (data) data->SetStoringImage(false);
}

}  // namespace QOR
