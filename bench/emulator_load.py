#!/usr/bin/env python3
"""Load test of nb-emulator on loopback: small authenticated REST requests over keep-alive
connections from a few client threads. Bounded by a request count and a time limit.

    bench/emulator_load.py [--build-dir build] [--requests 20000] [--threads 4] [--seconds 20]

Prints the requests per second and the number of failures; exits 1 on any failure.
"""
import argparse
import base64
import http.client
import os
import subprocess
import sys
import threading
import time

KEY = "5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f"
PATHS = [
    "/rest/v3.1/Nimbrel_Account/getCurrentUser.json",
    "/rest/v3.1/Nimbrel_Virtual_Guest/100000001.json?objectMask=mask%5Bid%2Chostname%2Cdatacenter.name%5D",
    "/rest/v3.1/Nimbrel_Virtual_Guest/100000008.json",
    "/rest/v3.1/Nimbrel_Product_Package/46.json",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.environ.get("NB_BUILD_DIR", "build"))
    parser.add_argument("--requests", type=int, default=20000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()

    binary = os.path.join(args.build_dir, "tools", "emulator", "nb-emulator")
    proc = subprocess.Popen([binary, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline().strip()
        port = int(line.rsplit(":", 1)[1])
        auth = "Basic " + base64.b64encode(f"demo:{KEY}".encode()).decode()
        per_thread = args.requests // args.threads
        deadline = time.monotonic() + args.seconds
        done, failures = [0] * args.threads, [0] * args.threads

        def worker(n):
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            for i in range(per_thread):
                if time.monotonic() > deadline:
                    break
                try:
                    conn.request("GET", PATHS[i % len(PATHS)], headers={"Authorization": auth})
                    resp = conn.getresponse()
                    resp.read()
                    if resp.status != 200:
                        failures[n] += 1
                except (OSError, http.client.HTTPException):
                    failures[n] += 1
                    conn.close()
                    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                done[n] += 1
            conn.close()

        threads = [threading.Thread(target=worker, args=(n,)) for n in range(args.threads)]
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - start
        total, failed = sum(done), sum(failures)
        print(f"{total} requests in {elapsed:.2f} s: {total / elapsed:.0f} requests/s, {failed} failed")
        return 1 if failed else 0
    finally:
        proc.terminate()
        proc.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
