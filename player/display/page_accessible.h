#pragma once

// What assistive technology sees of the page view: a document named by the lecture's page and
// position, whose children are the page's due objects (text boxes by their text, pictures by their
// file, links by their target, web pages and movies by their file). Made only when a screen reader
// or another client asks (Qt calls the factory once accessibility is active); the children are
// snapshots, rebuilt when the page or its due rows change, so that a client never reads an object
// of a closed lecture.

namespace halvio {

// Registers the factory that gives the page view its accessible interface. Once per process.
void InstallPageAccessibility();

}  // namespace halvio
