#pragma once

// CDrawObject: the base of every page object. An object carries its kind code, the common record
// and, per kind, its own data; it reads and writes its record (Load, Save) and, per kind, draws
// and hit-tests itself in page units with the zoom of a DrawContext. The event table owns it.

#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <string>

#include "player/document/child_window.h"
#include "player/document/draw_context.h"
#include "player/document/load_context.h"
#include "player/document/object_record.h"

namespace halvio {

class ByteReader;
class ByteWriter;

// The rectangle spanning two corners given in any order, both corners inside.
inline QRect SpanRect(int x1, int y1, int x2, int y2) {
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

// Kind codes of page files. 0, 4, 14 and every other value create no object.
enum class ObjectKind : std::int32_t {
    Text = 1,
    Line = 2,
    Ellipse = 3,
    Rect = 5,
    Page = 6,
    Image = 7,
    Video = 8,
    Polyline = 9,
    Flash = 10,
    BackImage = 11,
    LinkImage = 12,
    Web = 13,
    Gif = 15,
    Quiz = 16,
};

// The name an object of this kind has until its record is read: CP949 bytes, and as text.
const std::string& DisplayNameBytes(ObjectKind kind);
QString DisplayName(ObjectKind kind);

class CDrawObject {
public:
    virtual ~CDrawObject();
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    ObjectKind kind() const { return kind_; }
    const ObjectRecord& record() const { return record_; }
    ObjectRecord& record() { return record_; }
    // The 1-based page a click on the object shows, in a lecture of lectureVersion; 0 for none (a
    // lecture too old for page links, or a link of 0 or less).
    int LinkedPage(double lectureVersion) const;

    virtual void SetLineColor(std::int32_t color);
    virtual void SetFillColor(std::int32_t color);

    // Nonzero when the view point (scroll position added) lies on the object. Base: never.
    virtual int HitTest(const DrawContext& dc, int x, int y) const;
    // Paints the object; onScreen is 1 on the screen and 0 on the printer. Base: nothing.
    virtual void Draw(DrawContext& dc, int onScreen);
    // The view rectangle (scroll position added) that Draw(dc, 1) may paint on the screen. Base:
    // the zoomed rectangle, corners in any order, grown by the pen; objects that paint elsewhere
    // say so.
    virtual QRect ViewBounds(const DrawContext& dc) const;

    // Reads the common record (the optional fields as ctx.lectureVersion carries them), then in
    // subclasses the kind's own data. False when the bytes end early or hold a length that cannot
    // be right: the record is then malformed and the reader stops.
    virtual bool Load(ByteReader& in, const LoadContext& ctx);
    // Writes the layout Load reads for a lecture of lectureVersion; at the largest supported
    // version every optional field is present.
    virtual void Save(ByteWriter& out, double lectureVersion) const;

    // Child windows that the object owns and that live in the display view (a GIF object's host, a
    // web object's browser). Base: none, and the calls below do nothing.
    virtual IChildWindow* ChildWindow() const;
    // The row is due: shows the window at place. False when the object wants a window that is not
    // made yet (the view then makes it with CreateChildWindow, outside its painting).
    virtual bool ShowChildWindow(const ChildWindowPlace& place);
    // Makes the window ShowChildWindow asked for, hidden; its file is looked up in lectureFolder.
    virtual void CreateChildWindow(IChildWindowFactory& factory, const QString& lectureFolder);
    // The row is not shown (not due, disabled, another page, the page media stop): the window
    // hides or goes, as its kind wants.
    virtual void StopChildWindow();

    // An authoring-side value: -1 for the objects that play in a window of their own (video, flash,
    // web), 0 for the others. The player does not use it.
    virtual int Property() const;

protected:
    explicit CDrawObject(ObjectKind kind);

private:
    ObjectKind kind_;
    ObjectRecord record_;
};

}  // namespace halvio
