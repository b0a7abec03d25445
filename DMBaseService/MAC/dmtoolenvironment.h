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

// The tools' log files in the log folder.
inline constexpr char kDiskImageToolLog[] = "DMDiskImageTool.log";
inline constexpr char kHelperToolLog[] = "DMBaseServiceHelper.log";

} // namespace Drummel

#endif // DMTOOLENVIRONMENT_H
