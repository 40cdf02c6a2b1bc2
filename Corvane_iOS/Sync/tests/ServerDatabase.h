#pragma once
// A fresh database for one test on a PostgreSQL server (the shared peer unless another
// server's admin URL is given), dropped at its end. One database is one account.

#include "tests/support/Peers.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

class ServerDatabase {
public:
    // `adminURL` names the server's maintenance database; `authority` the CA its certificate is from.
    explicit ServerDatabase(std::string adminURL = {}, std::string authority = {}) : admin_(std::move(adminURL)) {
        if (admin_.empty()) {
            Peers::requirePostgres();
            setenv("PGPASSFILE", Peers::postgresPasswordFile().c_str(), 1);
            admin_ = Peers::postgresURL();
            authority = Peers::testCertificateAuthority();
        }
        static int counter = 0;
        name_ = "syncengine_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin("CREATE DATABASE " + name_);
        url_ = admin_.substr(0, admin_.rfind('/')) + "/" + name_ + "?sslmode=verify-full&sslrootcert=" + authority;
    }
    ~ServerDatabase() { admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    const std::string& url() const { return url_; }

private:
    void admin(const std::string& sql) {
        PGconn* c = PQconnectdb(admin_.c_str());
        PQclear(PQexec(c, sql.c_str()));
        PQfinish(c);
    }
    std::string admin_, name_, url_;
};
