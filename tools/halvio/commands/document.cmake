# halvio inspect reads lectures with the document library.
target_link_libraries(halvio PRIVATE halvio_document)
