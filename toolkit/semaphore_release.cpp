// QSemaphore::release(int) for Qt 5.15's futex semaphore on 64-bit Linux, built into every
// executable of ours that builds windows and exported from it, so that the toolkit's own
// libraries (the GUI library's image code, QtConcurrent) call this one instead of the core
// library's.
//
// The core library's release adds the tokens to the semaphore's word and then, when anyone
// waits, clears the waiters' bit (bit 63) with a second atomic write. A waiter that sees the
// tokens returns at once, and its semaphore may be gone before that second write lands: the
// image conversion keeps its semaphore on the GUI thread's stack while pool threads convert
// the segments, so a pool thread preempted between its two writes later cleared bit 63 of
// whatever the GUI thread had put there since, a stack canary or a pointer. Here the tokens
// and the cleared bit are one compare-and-swap, the last write this function makes to the
// word; the wake that follows only asks the kernel to "or" nothing into it.
//
// Calls made inside the core library itself still reach the library's own function (it
// binds them to itself), and nothing here can change that. The end of a
// BlockingQueuedConnection call is such a release, and the toolkit makes those calls
// itself: under xcb with a tray host, a thread of the toolkit's released this way 6 times
// in the program's first 8 seconds with a session bus, once without one. The program's
// own code makes no such call; keep it so.
#include <QSemaphore>

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(quintptr) == 8, "the mend is for the 64-bit layout of the word");

namespace {

// The word: the free tokens in its low half; in its high half the same count plus the
// number of waiters, and in bit 63 the flag of a waiter for more than one token. Waiters
// for one token sleep on the low half, the others on the high half.
const quint64 kMultiTokenWaiterBit = Q_UINT64_C(1) << 63;

int* lowHalf(QBasicAtomicInteger<quintptr>* word)
{
    return reinterpret_cast<int*>(word) + (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0 : 1);
}

int* highHalf(QBasicAtomicInteger<quintptr>* word)
{
    return reinterpret_cast<int*>(word) + (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 1 : 0);
}

} // namespace

void QSemaphore::release(int n)
{
    Q_ASSERT_X(n >= 0, "QSemaphore::release", "parameter 'n' must be non-negative");
    const quint64 tokens = quint64(unsigned(n)) | (quint64(unsigned(n)) << 32);
    quintptr previous = u.loadRelaxed();
    while (!u.testAndSetRelease(previous, (previous + tokens) & ~kMultiTokenWaiterBit, previous)) {
    }
    // Nobody waits and no token was free before: nobody to wake.
    if ((previous >> 31) == 0)
        return;
    // Wakes up to n waiters for one token, and, when the high half is not zero (always, as
    // somebody waits), every waiter for more: they look again and sleep again if the tokens
    // are not enough. The operation on the high half changes nothing in it.
    ::syscall(SYS_futex, lowHalf(&u), FUTEX_WAKE_OP | FUTEX_PRIVATE_FLAG, n, INT_MAX, highHalf(&u),
              FUTEX_OP(FUTEX_OP_OR, 0, FUTEX_OP_CMP_NE, 0));
}
