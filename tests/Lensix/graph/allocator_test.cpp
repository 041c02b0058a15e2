/*
 * Checks the memory allocator through its public calls. SetProperties and then Commit must come
 * before GetBuffer. A sample goes back to the pool when its last SampleRef is reset. A request
 * made while no buffer is free blocks until one comes back or until Decommit ends the wait. A new
 * size only reaches buffers handed out after the change.
 */
#include <gtest/gtest.h>

#include <future>

#include "Lensix/graph/media_sample.h"

namespace slatix::lensix {
namespace {

using namespace std::chrono_literals;

class OneBufferAllocatorTest : public ::testing::Test
{
protected:
    // Each test in this fixture starts committed with a single 64-byte buffer, so a second
    // GetBuffer blocks for as long as the first sample is held.
    void SetUp() override
    {
        AllocatorProperties actual;
        ASSERT_EQ(allocator.SetProperties({1, 64, 1, 0}, actual), S_OK);
        ASSERT_EQ(allocator.Commit(), S_OK);
    }
    MemAllocator allocator;
};

TEST_F(OneBufferAllocatorTest, SecondRequestWaitsUntilTheSampleComesBack)
{
    SampleRef first;
    ASSERT_EQ(allocator.GetBuffer(first), S_OK);
    first->SetTime(5, 6);
    first->SetDiscontinuity(true);
    // The request runs on its own thread because GetBuffer blocks. The pair carries the result and
    // whether the recycled sample lost the time and discontinuity flag set on it above.
    auto second = std::async(std::launch::async, [&] {
        SampleRef s;
        HRESULT hr = allocator.GetBuffer(s);
        return std::make_pair(hr, s && !s->HasTime() && !s->IsDiscontinuity());
    });
    // Still unfinished after 50 ms is taken as proof that the request is waiting.
    EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
    // Dropping the last reference returns the only buffer, which must release the waiting request.
    first.reset();
    auto [hr, fresh] = second.get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(fresh) << "a returned sample comes back without its old times and flags";
}

TEST_F(OneBufferAllocatorTest, DecommitWakesAWaitingRequest)
{
    SampleRef held;
    ASSERT_EQ(allocator.GetBuffer(held), S_OK);
    auto waiting = std::async(std::launch::async, [&] {
        SampleRef s;
        return allocator.GetBuffer(s);
    });
    EXPECT_EQ(waiting.wait_for(30ms), std::future_status::timeout);
    allocator.Decommit();
    // A request woken by Decommit gets VFW_E_NOT_COMMITTED instead of a sample.
    EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);
}

TEST_F(OneBufferAllocatorTest, NewSizeAppliesToTheNextSampleHandedOut)
{
    SampleRef s;
    ASSERT_EQ(allocator.GetBuffer(s), S_OK);
    EXPECT_EQ(s->GetSize(), 64);
    AllocatorProperties actual;
    ASSERT_EQ(allocator.SetProperties({1, 256, 1, 0}, actual), S_OK);
    EXPECT_EQ(s->GetSize(), 64) << "a sample in use keeps its buffer";
    s.reset();
    ASSERT_EQ(allocator.GetBuffer(s), S_OK);
    EXPECT_EQ(s->GetSize(), 256);
    // 257 is one byte past the new 256-byte buffer.
    EXPECT_EQ(s->SetActualDataLength(257), E_INVALIDARG);
}

TEST(AllocatorTest, ASampleMayOutliveItsAllocator)
{
    SampleRef s;
    {
        MemAllocator allocator;
        AllocatorProperties actual;
        allocator.SetProperties({1, 8, 1, 0}, actual);
        allocator.Commit();
        ASSERT_EQ(allocator.GetBuffer(s), S_OK);
    }
    // Writes the last of the 8 bytes after the allocator has been destroyed, so the sample must
    // keep its own buffer alive.
    s->Pointer()[7] = 1;
    s.reset();
}

TEST(AllocatorTest, UnsetOrUncommittedAllocatorsRefuse)
{
    MemAllocator allocator;
    SampleRef s;
    // Before SetProperties, both GetBuffer and Commit report VFW_E_SIZENOTSET. After it, GetBuffer
    // still refuses until Commit is called.
    EXPECT_EQ(allocator.GetBuffer(s), VFW_E_SIZENOTSET);
    EXPECT_EQ(allocator.Commit(), VFW_E_SIZENOTSET);
    AllocatorProperties actual;
    allocator.SetProperties({1, 8, 1, 0}, actual);
    EXPECT_EQ(allocator.GetBuffer(s), VFW_E_NOT_COMMITTED);
}

}  // namespace
}  // namespace slatix::lensix
