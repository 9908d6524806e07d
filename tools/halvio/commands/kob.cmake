# `halvio kob` and the archive lecture source use libkob.
target_link_libraries(halvio PRIVATE kob)
