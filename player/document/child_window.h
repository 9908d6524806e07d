#pragma once

// Windows that page objects own but that live in the display view: the GIF host of a GIF object
// and the browser of a web object. The document knows no widgets, so it holds them through
// IChildWindow and asks the display's IChildWindowFactory to make them (it comes with the
// LoadContext, and the view passes itself when it makes a browser). UI thread only.
//
// Coordinates are pixels in the view's window coordinates (the visible area's top-left is 0, 0).

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace halvio {

class IChildWindow {
public:
    // Destroys the window (it may already be gone with its parent; that is not an error).
    virtual ~IChildWindow() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsShown() const = 0;
    virtual void Move(int x, int y, int width, int height) = 0;
    // The window's place and size; an empty rectangle once the window is gone.
    virtual QRect Geometry() const = 0;
};

class IChildWindowFactory {
public:
    virtual ~IChildWindowFactory() = default;
    // A hidden, disabled GIF host showing the file at path (an empty path: an empty host).
    virtual std::unique_ptr<IChildWindow> CreateGifHost(const QString& path) = 0;
    // A hidden browser navigated to the file at path (an empty path: a blank browser).
    virtual std::unique_ptr<IChildWindow> CreateWebBrowser(const QString& path) = 0;
};

// Where the display view shows a due row's child window.
struct ChildWindowPlace {
    QPoint scroll;       // the view's scroll position (window coordinates = view coordinates - scroll)
    int extraWidth = 0;  // added to the width of windows the view places
    bool again = false;  // the second placement, which only windows the view places take
};

// Where a child window's file is: the object's file name (CP949, '\' separated) looked up in the
// lecture folder without regard to case. A missing file keeps its path, so that the window shows
// its own "not found"; a name that would leave the folder gives an empty path.
inline QString ChildWindowFilePath(const QString& lectureFolder, const std::string& fileName) {
    return FolderLookup(lectureFolder).PathFor(Cp949ToQString(fileName));
}

}  // namespace halvio
