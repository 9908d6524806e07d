#pragma once

// PageFileWriter: the authoring side of CPageReader. Holds an event table and writes it as a page
// file: the header for the page version text, then every row with its object's record as a lecture
// of the given version carries it (at the largest supported version, every optional field).
//
//   PageFileWriter page;
//   page.Add<CPageObject>();
//   page.Add<CRectObject>("00:00:01.5").record().rect = {10, 10, 110, 60};
//   page.WriteTo(folder + "/page1.qvo");

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

#include "player/document/event_list.h"
#include "player/document/lecture_state.h"

namespace halvio {

class PageFileWriter {
public:
    explicit PageFileWriter(double lectureVersion = kLargestSupportedLectureVersion,
                            std::string pageVersionText = "V1.07");

    CEventList& table() { return table_; }
    const CEventList& table() const { return table_; }

    // Appends a row; its number text is its 1-based position unless set afterwards.
    CEventList::Row& Add(std::unique_ptr<CDrawObject> object, std::string time = "00:00:00.0",
                         bool enabled = true);
    template <typename T>
    T& Add(std::string time = "00:00:00.0", bool enabled = true) {
        auto object = std::make_unique<T>();
        T& ref = *object;
        Add(std::move(object), std::move(time), enabled);
        return ref;
    }

    QByteArray Bytes() const;
    // Whether a text was too long for its field and had to be cut in Bytes().
    bool Truncated() const;
    bool WriteTo(const QString& path) const;

    // Any table as a page file.
    static QByteArray Write(const CEventList& table, double lectureVersion,
                            const std::string& pageVersionText, bool* truncated = nullptr);

private:
    double lectureVersion_;
    std::string pageVersionText_;
    CEventList table_;
};

// Writes bytes to a file, replacing it; false when it cannot.
bool WriteBytesToFile(const QString& path, const QByteArray& bytes);

}  // namespace halvio
