#pragma once
// A file size limit for the scope of a test: a write past it fails part-way, as on a full disk
// (header only).
#include <csignal>
#include <sys/resource.h>

class LimiteDeTamano {
public:
    explicit LimiteDeTamano(rlim_t bytes) {
        previaSenal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previo_);
        rlimit nuevo = previo_;
        nuevo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &nuevo);
    }
    ~LimiteDeTamano() {
        setrlimit(RLIMIT_FSIZE, &previo_);
        std::signal(SIGXFSZ, previaSenal_);
    }
    LimiteDeTamano(const LimiteDeTamano&) = delete;
    LimiteDeTamano& operator=(const LimiteDeTamano&) = delete;

private:
    rlimit previo_{};
    void (*previaSenal_)(int) = nullptr;
};
