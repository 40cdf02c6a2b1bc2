#pragma once
// The file records the cloud drives list, one header for the code that tells the drives apart
// by record class (access URLs, lookups, nested sources).

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileObject.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileObject.h"
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/DropboxFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/OneDriveFileObject.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"
