#ifndef DMTOOLENVIRONMENT_H
#define DMTOOLENVIRONMENT_H

// What the library tells its tools through their environment, beside their fixed arguments. Shared by
// the library and the tools.
namespace Drummel {

// The disk-image tool: the folder under which it attaches images.
inline constexpr char kMountRootVariable[] = "DM_DISK_IMAGE_MOUNT_ROOT";
// The helper tool: the process id of the program to wait for, the program's file name in the bundle's
// Contents/MacOS, and the folder for its log.
inline constexpr char kHelperWaitPidVariable[] = "DM_HELPER_WAIT_PID";
inline constexpr char kHelperExecutableVariable[] = "DM_HELPER_EXECUTABLE";
inline constexpr char kHelperLogFolderVariable[] = "DM_HELPER_LOG_DIR";
// The helper tool: the descriptor of the program's claim on the copy, which the helper holds from its
// start on, so that the copy is never unclaimed between the program's quit and the helper's work.
inline constexpr char kHelperClaimVariable[] = "DM_HELPER_CLAIM_FD";
// All that the program tells the helper: meant for the helper alone, passed on to nothing it starts.
inline constexpr const char* kHelperVariables[] = {kHelperWaitPidVariable, kHelperExecutableVariable,
                                                   kHelperLogFolderVariable, kHelperClaimVariable};

// The tools' log files in the log folder.
inline constexpr char kDiskImageToolLog[] = "DMDiskImageTool.log";
inline constexpr char kHelperToolLog[] = "DMBaseServiceHelper.log";
// Left in the log folder by a helper that failed after the program had quit and started the old
// program again; that start shows the failure once and removes the note.
inline constexpr char kHelperFailureNote[] = "DMBaseServiceHelper.failed";

// The most an update may take on disk, unpacked or copied: 4 GiB, and never more than half the free
// space where it goes. The variable may only lower it (bytes), for tests and small machines.
inline constexpr long long kUpdateSizeLimit = 4LL * 1024 * 1024 * 1024;
inline constexpr char kUpdateSizeLimitVariable[] = "DM_UPDATE_SIZE_LIMIT";

} // namespace Drummel

#endif // DMTOOLENVIRONMENT_H
