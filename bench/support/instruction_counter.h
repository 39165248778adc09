// The instructions this process runs in user mode, from the processor's counter (perf_event_open), for a
// benchmark's timed parts. Where the counter cannot be opened (a virtual machine without it, or a kernel
// that refuses), available() is false and the count stays 0: the figure is then taken under callgrind.
#ifndef TSN_BENCH_SUPPORT_INSTRUCTION_COUNTER_H
#define TSN_BENCH_SUPPORT_INSTRUCTION_COUNTER_H

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace bench {

class InstructionCounter {
public:
    InstructionCounter()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    InstructionCounter(const InstructionCounter &) = delete;
    InstructionCounter &operator=(const InstructionCounter &) = delete;

    bool available() const { return fd_ >= 0; }
    void start() const
    {
        if (fd_ >= 0)
            ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    void stop() const
    {
        if (fd_ >= 0)
            ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    }
    // The instructions counted between the starts and stops so far.
    uint64_t count() const
    {
        uint64_t value = 0;
        return fd_ >= 0 && read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value) ? value : 0;
    }

private:
    int fd_ = -1;
};

} // namespace bench

#endif // TSN_BENCH_SUPPORT_INSTRUCTION_COUNTER_H
