# halvio build writes lectures with the document writers, the RTF writer and the archive packer.
target_link_libraries(halvio PRIVATE halvio_document halvio_richtext kob)
