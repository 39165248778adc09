/*
 * The locale start-up (initgls) shared by threads. In the thread-safe build one start-up runs at a time in
 * the process, under initgls_once (recursive: the start-up's own calls may come back to it), and each
 * thread carries a mark, under initgls_key, while it runs one: the start-up's nested checks in that thread
 * then see an environment being made, while other threads wait for it to be made whole. In the ordinary
 * build (one thread) the hold is nothing and the environment's own flag is the mark.
 */
#ifndef TSN_GENLIB_THREAD_INITGLSHOLD_H
#define TSN_GENLIB_THREAD_INITGLSHOLD_H

#include "oslib/locale/localeenv.h"

#ifdef TSN_THREADSAFE

extern "C" {
/* Takes initgls_once and marks the calling thread: 0, or -1 when the mutex or the mark cannot be had. */
int tsn_initgls_enter(void);
/* Clears the mark and gives initgls_once back. */
void tsn_initgls_leave(void);
/* 1 while the calling thread runs a locale start-up. */
int tsn_initgls_running_here(void);
}

namespace tsn::thread {

class InitglsHold {
public:
    InitglsHold() : held_(tsn_initgls_enter() == 0) {}
    ~InitglsHold()
    {
        if (held_)
            tsn_initgls_leave();
    }
    InitglsHold(const InitglsHold &) = delete;
    InitglsHold &operator=(const InitglsHold &) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

inline bool initglsRunningHere(const RirEnvSettings &) { return tsn_initgls_running_here() != 0; }

}  // namespace tsn::thread

#else

namespace tsn::thread {

class InitglsHold {
public:
    bool held() const { return true; }
};

inline bool initglsRunningHere(const RirEnvSettings &s) { return s.initialising > 0; }

}  // namespace tsn::thread

#endif

#endif
