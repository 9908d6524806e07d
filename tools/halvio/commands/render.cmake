# halvio render draws pages with the document's objects, their rich text and their pictures.
target_link_libraries(halvio PRIVATE halvio_document halvio_richtext halvio_image)
