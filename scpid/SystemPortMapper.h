// The system's own port mapper (rpcbind), asked over TCP as any RPC client asks it (RFC 1833,
// version 2): is it there (NULL), and SET and UNSET of one mapping. Blocking, each call bounded by
// a short time-out: they run once as the daemon starts and once as it ends.
#pragma once

#include <cstdint>
#include <string>

#include "base/Result.h"
#include "rpc/PortMapper.h"
#include "scpid/ListenAddress.h"

base::Result<void, std::string> pingSystemPortMapper(const ListenAddress& address);
base::Result<void, std::string> setSystemPortMapping(const ListenAddress& address,
                                                     const rpc::Mapping& mapping);
// Every protocol's mapping of the program and version.
base::Result<void, std::string> unsetSystemPortMapping(const ListenAddress& address,
                                                       std::uint32_t program,
                                                       std::uint32_t version);
