/*
 * Checks that MakeSharedOrThrow takes ownership of a raw pointer, and that a null one throws an
 * exception which handlers for std::bad_alloc do not catch.
 */
#include "core/make_shared_or_throw.h"

#include <gtest/gtest.h>

#include <string>

namespace faxapi {
namespace {

struct SelfAware : std::enable_shared_from_this<SelfAware> {};

TEST(MakeSharedOrThrow, OwnsTheObjectAndConnectsItsSelfReference) {
  auto* object = new SelfAware;
  const std::shared_ptr<SelfAware> owner = MakeSharedOrThrow(object);
  EXPECT_EQ(owner.get(), object);
  // Without a connected owner, shared_from_this would throw std::bad_weak_ptr.
  EXPECT_EQ(object->shared_from_this(), owner);
}

TEST(MakeSharedOrThrow, NullIsABareBadAllocationThatIsNoAllocationFailure) {
  try {
    MakeSharedOrThrow<SelfAware>(nullptr);
    FAIL() << "no exception";
  } catch (const std::bad_alloc&) {
    FAIL() << "reported as an allocation failure";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), "Bad Allocation");
  }
}

}  // namespace
}  // namespace faxapi
