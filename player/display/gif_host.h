#pragma once

// The window that carries an animated GIF of a page: a child of the display view holding one
// CAniGIF that fills it. It starts hidden (the view shows it while its row is due) and paints no
// background. Disabled, it lets every mouse event through to the view below, so that links under
// a GIF still work. UI thread only.

#include <QString>
#include <QWidget>

namespace halvio {

class CAniGIF;

class CGifHost : public QWidget {
    Q_OBJECT
public:
    explicit CGifHost(QWidget* parent = nullptr);
    ~CGifHost() override;

    // Loads the file into the control (stretched to the host, animated). An unreadable file leaves
    // the host empty.
    void Load(const QString& path);
    // Makes parent (or none) the host's parent window; the host keeps its hidden or shown state.
    void SetParentWindow(QWidget* parent);
    // Disabled: mouse input passes through to the window below. Enabled: the host takes it.
    void Disable();
    void Enable();

    const QString& fileName() const { return fileName_; }
    bool hasParentWindow() const { return hasParent_; }
    CAniGIF* control() const { return control_; }

protected:
    // Enabled, the host keeps the mouse input it gets (it does not reach the view).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fileName_;
    CAniGIF* control_ = nullptr;  // child
    bool hasParent_ = false;
};

}  // namespace halvio
