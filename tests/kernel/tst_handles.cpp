/*
 * Checks the intrusive reference-counted handle XPtr, and its const form ConstXPtr, over objects
 * that carry their own count through KRefCount. Tracked counts live instances in a static, so each
 * test can see the exact moment an object is freed. Qt Test runs init before every slot, so that
 * count starts at 0 each time. The tests cover null handles, copying and releasing,
 * self-assignment, wrapping one raw pointer twice, copies of counted objects, an unmatched
 * release, a count reached through a second base, ordering, and copies made from several threads
 * at once.
 */
#include "XPtr.h"

#include "TestMain.h"

#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts live instances so the tests see exactly when an object is freed.
struct Tracked : KRefCount
{
    // Number of Tracked objects alive right now; the constructors add one and the destructor takes
    // one away.
    static int alive;
    int payload = 0;
    Tracked() { ++alive; }
    // The count part goes through the KRefCount copy constructor; copyOfObjectStartsAtZero expects
    // the new object to start at 0 rather than take the source's count.
    Tracked(const Tracked& other) : KRefCount(other), payload(other.payload) { ++alive; }
    Tracked& operator=(const Tracked& other)
    {
        // The count part goes through KRefCount assignment, so only the payload takes the source's
        // value.
        KRefCount::operator=(other);
        payload = other.payload;
        return *this;
    }
    ~Tracked() override { --alive; }
};
int Tracked::alive = 0;

// The count behind another base: the handle must not treat T* as KRefCount*.
struct OtherBase
{
    virtual ~OtherBase() = default;
    // Gives the first base real size, so the Tracked part of Behind does not start at the Behind
    // address; padding[3] is read back to check that this data is untouched.
    long padding[4] = {1, 2, 3, 4};
};
struct Behind : OtherBase, Tracked
{
};

} // namespace

class TestHandles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each slot, so every test's alive checks see only its own objects.
    void init() { Tracked::alive = 0; }

    void defaultHandleIsNull()
    {
        XPtr<Tracked> handle;
        QVERIFY(!handle);
        QVERIFY(!handle.ptr());
        QVERIFY(!static_cast<bool>(handle));
    }

    void lastHandleFrees()
    {
        auto* object = new Tracked;
        {
            XPtr<Tracked> first(object);
            {
                XPtr<Tracked> second(first);
                // Two handles on one object give 2; leaving the inner scope drops it to 1 without
                // freeing.
                QCOMPARE(object->count(), 2);
            }
            QCOMPARE(object->count(), 1);
            QCOMPARE(Tracked::alive, 1);
        }
        QCOMPARE(Tracked::alive, 0);
    }

    void assigningNullReleases()
    {
        XPtr<Tracked> handle(new Tracked);
        handle = static_cast<Tracked*>(nullptr);
        QVERIFY(!handle);
        QCOMPARE(Tracked::alive, 0);
    }

    void selfAssignmentKeepsObject()
    {
        XPtr<Tracked> handle(new Tracked);
        Tracked* raw = handle.ptr();
        XPtr<Tracked>& alias = handle;
        // Self-assignment through an alias must leave the count at 1; if the old object were
        // released before the new one gained a reference, it would be freed here.
        handle = alias;
        QCOMPARE(raw->count(), 1);
        handle = raw; // the same raw pointer: no change
        QCOMPARE(raw->count(), 1);
        QCOMPARE(Tracked::alive, 1);
    }

    void assignmentOfOtherObjectReleasesOld()
    {
        XPtr<Tracked> a(new Tracked);
        XPtr<Tracked> b(new Tracked);
        a = b;
        QCOMPARE(Tracked::alive, 1);
        QCOMPARE(b->count(), 2);
    }

    void wrappingRawPointerAgainSharesCount()
    {
        XPtr<Tracked> first(new Tracked);
        // The count lives in the object, so a second handle made from the raw pointer shares it
        // and the count reaches 2; dropping first leaves the object alive.
        XPtr<Tracked> second(first.ptr());
        QCOMPARE(first->count(), 2);
        first = XPtr<Tracked>();
        QCOMPARE(Tracked::alive, 1);
    }

    void copyOfObjectStartsAtZero()
    {
        XPtr<Tracked> held(new Tracked);
        XPtr<Tracked> alsoHeld(held);
        Tracked copy(*held);
        QCOMPARE(copy.count(), 0);

        XPtr<Tracked> target(new Tracked);
        *target = *held; // assignment keeps the target's own count
        QCOMPARE(target->count(), 1);
        QCOMPARE(held->count(), 2);
    }

    void unmatchedReleaseGoesNegativeWithoutFreeing()
    {
        // On the heap: the release's freeing branch, never taken here, must
        // still be a valid delete.
        const std::unique_ptr<Tracked> object(new Tracked);
        // A release with no matching add takes the count to -1, and the test expects the object
        // not to be freed.
        object->deleteRef();
        QCOMPARE(object->count(), -1);
        QCOMPARE(Tracked::alive, 1);
        object->addRef(); // back to 0: the owner deletes it, not a release
    }

    void countBehindAnotherBase()
    {
        {
            XPtr<Behind> handle(new Behind);
            XPtr<Tracked> asBase(handle);
            QCOMPARE(handle->count(), 2);
            QCOMPARE(handle->padding[3], 4L);
        }
        QCOMPARE(Tracked::alive, 0);
    }

    void constHandle()
    {
        const Tracked* object = new Tracked;
        {
            ConstXPtr<Tracked> handle(object);
            QCOMPARE(object->count(), 1);
            ConstXPtr<Tracked> other;
            other = handle;
            QCOMPARE(object->count(), 2);
        }
        QCOMPARE(Tracked::alive, 0);
    }

    void ordering()
    {
        XPtr<Tracked> a(new Tracked);
        XPtr<Tracked> b(new Tracked);
        XPtr<Tracked> null1, null2;
        QVERIFY(!(null1 < null2));
        QVERIFY(null1 == null2);
        // Two distinct objects order one way only, so exactly one of a<b and b<a holds.
        QVERIFY((a < b) != (b < a));
        QVERIFY(a != b);
        QVERIFY(a == XPtr<Tracked>(a.ptr()));
    }

    // Handles handed between threads must never free early or twice.
    void concurrentCopies()
    {
        XPtr<Tracked> shared(new Tracked);
        std::vector<std::thread> threads;
        // Each of the 4 threads holds its own by-value copy of shared and does 20000 rounds of two
        // add/release pairs, 160000 pairs in all; a final count of 1 shows that no update was
        // lost.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([shared] {
                for (int i = 0; i < 20000; ++i) {
                    XPtr<Tracked> copy(shared);
                    XPtr<Tracked> other;
                    other = copy;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(shared->count(), 1);
        // Dropping the last handle frees the object, so alive reaches 0.
        shared = static_cast<Tracked*>(nullptr);
        QCOMPARE(Tracked::alive, 0);
    }
};

TOLVANE_TEST_MAIN(TestHandles)
#include "tst_handles.moc"
