// The end-to-end tests know the pseudo-terminal harness and the file helpers under the names of
// their own namespace; they live in tests/support/posix/.
#pragma once

#include "tests/support/posix/files.h"
#include "tests/support/posix/pty_session.h"
#include "tests/support/posix/scratch_directory.h"
#include "tests/support/posix/small_disk.h"

namespace e2e {

using posix_test::CurrentUmask;
using posix_test::CursorPosition;
using posix_test::Escaped;
using posix_test::Exists;
using posix_test::Job;
using posix_test::JobChannel;
using posix_test::kDefaultTimeout;
using posix_test::Milliseconds;
using posix_test::NamesIn;
using posix_test::PermissionsOf;
using posix_test::ProgramEnd;
using posix_test::PtyOptions;
using posix_test::PtySession;
using posix_test::ReadFile;
using posix_test::SameModes;
using posix_test::ScratchDirectory;
using posix_test::SmallDisk;
using posix_test::WriteFile;

}  // namespace e2e
