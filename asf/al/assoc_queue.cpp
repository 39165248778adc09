// assoc_queue.cpp - the queues of live associations: the global queues of requesters, listeners and
// accepted associations, and the queue of requesters kept under a parent accepted association.
//
// Links are the prev/next fields of each association's apictl, newest first. The global queues change
// only under the global lock, a parent's queue only under the parent's association lock.

#include "asf/al/assoc.h"

namespace {

// Holds a lock for a scope; a null lock is no lock.
class ScopedLock {
public:
    explicit ScopedLock(tsnOS_mutex_t lock) : lock_(lock), held_(lock == nullptr || tsnOS_mutexLock(lock) == 0) {}
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    ~ScopedLock()
    {
        if (lock_ != nullptr && held_)
            tsnOS_mutexUnLock(lock_);
    }
    bool held() const { return held_; }

private:
    tsnOS_mutex_t lock_;
    bool held_;
};

// The queue an association belongs in: its parent's, or the global queue of its role. Without a
// global control there are no global queues: *head stays null.
bool queueOf(alCS *assoc, tsnOS_mutex_t *lock, alCS ***head, int32_t **count)
{
    apictl *api = assoc->api;
    if (api->parent != nullptr) {
        apictl *papi = apictlOf(api->parent);
        if (papi == nullptr)
            return false;
        *lock = api->parent->lock;
        *head = &papi->childhead;
        *count = &papi->childcount;
        return true;
    }
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return true;
    *lock = glb->lock;
    switch (api->role) {
    case ASF_ROLE_REQUESTER: *head = &glb->reqhead; *count = &glb->reqcount; return true;
    case ASF_ROLE_ACCEPTED: *head = &glb->acchead; *count = &glb->acccount; return true;
    case ASF_ROLE_LISTENER: *head = &glb->lsnhead; *count = &glb->lsncount; return true;
    default: return false;
    }
}

// Moves the requesters queued under an accepted association, in their order, to the head of the global
// requester queue.
void releaseChildren(apictl *api)
{
    asfglbctl *glb = getASFGLBCTL();
    if (api->childhead == nullptr || glb == nullptr)
        return;
    ScopedLock lock(glb->lock);
    alCS *tail = nullptr;
    for (alCS *child = api->childhead; child != nullptr; child = child->api->next) {
        child->api->parent = nullptr;
        tail = child;
    }
    tail->api->next = glb->reqhead;
    if (glb->reqhead != nullptr)
        glb->reqhead->api->prev = tail;
    glb->reqhead = api->childhead;
    glb->reqcount += api->childcount;
    api->childhead = nullptr;
    api->childcount = 0;
}

}  // namespace

extern "C" int32_t addAssoc2Q(alCS *assoc, tsnOS_mutex_t lock, alCS **head, int32_t *count)
{
    if (alCSfromId(assoc) == nullptr || head == nullptr)
        return -1;
    ScopedLock held(lock);
    if (!held.held())
        return -1;
    alCS *old = *head;
    if (old != nullptr && apictlOf(old) == nullptr)
        return -1;
    apictl *api = assoc->api;
    api->prev = nullptr;
    api->next = old;
    if (old != nullptr)
        old->api->prev = assoc;
    *head = assoc;
    if (count != nullptr)
        ++*count;
    return 0;
}

namespace {

// Takes assoc out of the queue at head, whose lock the caller holds: 0, or -1 when it is not there.
int32_t unlink(alCS **head, alCS *assoc, int32_t *count)
{
    apictl *api = assoc->api;
    if (api->prev == nullptr) {
        if (head == nullptr || *head != assoc)
            return -1;
        *head = api->next;
    } else {
        api->prev->api->next = api->next;
    }
    if (api->next != nullptr)
        api->next->api->prev = api->prev;
    api->prev = api->next = nullptr;
    if (count != nullptr)
        --*count;
    return 0;
}

}  // namespace

extern "C" int32_t delAssocInQ(tsnOS_mutex_t lock, alCS **head, alCS *assoc, int32_t *count)
{
    if (apictlOf(assoc) == nullptr)
        return -1;
    ScopedLock held(lock);
    if (!held.held())
        return -1;
    return unlink(head, assoc, count);
}

extern "C" int32_t unqueueAssoc(svcexec *status, alCS *assoc)
{
    if (alCSfromId(assoc) == nullptr) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    tsnOS_mutex_t lock = nullptr;
    alCS **head = nullptr;
    int32_t *count = nullptr;
    if (!queueOf(assoc, &lock, &head, &count)) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    apictl *api = assoc->api;
    {
        // Whether it is queued is asked under the queue's lock: another thread may be linking or
        // unlinking its neighbour in the same queue.
        ScopedLock held(lock);
        if (!held.held()) {
            status->asfcode = ASF_E_NOASSOC;
            return -1;
        }
        if (api->prev == nullptr && (head == nullptr || *head != assoc))
            return 0;   // never queued (a connect or listen that failed before)
        if (unlink(head, assoc, count) != 0) {
            status->asfcode = ASF_E_NOASSOC;
            return -1;
        }
    }
    if (api->role == ASF_ROLE_ACCEPTED)
        releaseChildren(api);
    api->parent = nullptr;
    return 0;
}
