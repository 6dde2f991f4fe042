/*
 * Holds the shell tool's two tables of admitted commands and hands them out as read-only spans.
 * ShellCommandSkill::isAllowed goes through the patterns first and then looks up the line's first
 * word among the base commands. One hit in either table is enough, so the order of entries changes
 * how soon a line is admitted, not whether it is. The array sizes are written out: an entry added
 * without raising the number does not compile, and one removed without lowering it leaves an empty
 * view at the end. The tables are constants with static storage, so spans and views stay valid for
 * the whole run.
 */
#include "internal/service/skill/tools/shell_allow_list.h"

#include <array>

namespace orbilune::service::skill::tools {

namespace {

// Base commands: a command line is admitted when its first word is one of these.
constexpr std::array<std::string_view, 141> kBaseCommands = {
    "ls", "ll", "dir", "cd", "pwd", "mkdir", "rmdir", "rm", "cp", "mv", "touch", "cat", "head", "tail", "more",
    "less", "find", "locate", "which", "whereis", "grep", "egrep", "fgrep", "sed", "awk", "cut", "sort", "uniq",
    "wc", "diff", "patch", "tar", "gzip", "gunzip", "zip", "unzip", "bzip2", "xz", "file", "stat", "git", "whoami",
    "hostname", "uname", "date", "cal", "uptime", "df", "du", "free", "top", "htop", "ps", "pstree", "kill",
    "killall", "pkill", "nice", "ping", "curl", "wget", "traceroute", "tracert", "nslookup", "netstat", "ss",
    "ifconfig", "ip", "telnet", "ssh", "scp", "ftp", "sftp", "nc", "systemctl", "service", "journalctl", "pm2",
    "supervisorctl", "docker", "docker-compose", "npm", "npx", "yarn", "pnpm", "pip", "pip3", "go", "cargo",
    "python", "python3", "node", "nvm", "make", "cmake", "gcc", "g++", "clang", "rustc", "javac", "java", "mvn",
    "gradle", "ant", "echo", "printf", "tee", "xargs", "history", "alias", "type", "export", "env", "source",
    "chmod", "chown", "chgrp", "ln", "readlink", "basename", "dirname", "realpath", "md5sum", "sha256sum", "jq",
    "yq", "xidel", "xmllint", "csvtool", "vim", "vi", "nano", "emacs", "code", "subl", "tmux", "screen", "watch",
    "time", "timeout", "aria2c",
};

// Command starts, tested in this order before the base commands: a line is
// admitted when it is one of these or begins with one and a blank.
constexpr std::array<std::string_view, 370> kCommandPatterns = {
    "git status", "git diff", "git log", "git show", "git branch", "git checkout", "git commit", "git push",
    "git pull", "git fetch", "git merge", "git clone", "git init", "git add", "git reset", "git stash", "git rebase",
    "git cherry-pick", "git tag", "git describe", "git remote", "git submodule", "git bisect", "git blame",
    "git archive", "git bundle", "git verify-commit", "docker ps", "docker images", "docker pull", "docker run",
    "docker exec", "docker logs", "docker stop", "docker rm", "docker build", "docker start", "docker restart",
    "docker kill", "docker inspect", "docker top", "docker stats", "docker events", "docker network",
    "docker volume", "docker cp", "docker diff", "docker commit", "docker push", "docker save", "docker load",
    "docker-compose up", "docker-compose down", "docker-compose ps", "docker-compose logs", "docker-compose build",
    "docker-compose stop", "docker-compose rm", "docker-compose start", "docker-compose restart", "npm install",
    "npm start", "npm test", "npm run", "npm init", "npm publish", "npm list", "npm outdated", "npm update",
    "npm uninstall", "npm search", "npm view", "npm pack", "npm login", "npm logout", "npm whoami", "yarn install",
    "yarn add", "yarn remove", "yarn list", "yarn outdated", "yarn upgrade", "yarn init", "yarn publish",
    "pnpm install", "pnpm add", "pnpm remove", "pnpm list", "pnpm update", "pnpm init", "pnpm publish",
    "pip install", "pip list", "pip show", "pip freeze", "pip uninstall", "pip search", "pip download", "pip cache",
    "pip3 install", "pip3 list", "pip3 show", "go run", "go build", "go install", "go get", "go mod", "go test",
    "go vet", "go fmt", "go doc", "go version", "go clean", "go mod init", "go mod download", "go mod tidy",
    "cargo build", "cargo run", "cargo install", "cargo test", "cargo bench", "cargo doc", "cargo check",
    "cargo update", "cargo new", "cargo init", "cargo publish", "cargo clean", "mvn clean", "mvn install",
    "mvn test", "mvn compile", "mvn package", "mvn deploy", "mvn verify", "mvn clean install", "mvn clean test",
    "mvn dependency:tree", "mvn help:describe", "systemctl status", "systemctl start", "systemctl stop",
    "systemctl restart", "systemctl enable", "systemctl disable", "systemctl reload", "systemctl daemon-reload",
    "systemctl list-units", "supervisorctl status", "supervisorctl start", "supervisorctl stop",
    "supervisorctl restart", "supervisorctl reread", "supervisorctl update", "pm2 status", "pm2 start", "pm2 stop",
    "pm2 restart", "pm2 delete", "pm2 list", "pm2 logs", "pm2 monit", "pm2 describe", "pm2 info", "pm2 show",
    "pm2 flush", "docker image ls", "docker image rm", "docker image pull", "docker container ls",
    "docker container rm", "docker container run", "docker container exec", "docker container stop",
    "docker container start", "docker network ls", "docker network inspect", "docker volume ls", "docker ps -a",
    "docker ps --all", "docker-compose -f", "docker-compose --file", "git remote -v", "git remote add",
    "git remote remove", "npm install -g", "npm install --save", "npm install --save-dev", "pip install -r",
    "pip install -U", "pip3 install -U", "go run .", "go build -o", "go install -v", "cargo run --release",
    "cargo build --release", "make clean", "make install", "make build", "docker build -t", "docker run -d",
    "docker run -it", "curl -X", "curl -H", "curl -d", "wget -O", "wget -c", "wget -r", "ssh -i", "ssh -p", "scp -i",
    "find .", "find -name", "find -type", "grep -r", "grep -n", "grep -i", "tar -xvf", "tar -cvf", "tar -czvf",
    "chmod +x", "chmod 755", "chmod 644", "chown -R", "chgrp -R", "code .", "code --folder-uri", "code --file-uri",
    "vim +", "vim -c", "nvim", "netstat -tulpn", "netstat -an", "ss -tulpn", "curl -v", "curl -s", "curl -o",
    "wget --no-check-certificate", "ping -c", "ping -i", "ping -t", "top -b", "top -n", "htop", "ps aux", "ps -ef",
    "pstree -a", "df -h", "df -T", "du -sh", "free -h", "free -m", "tail -f", "tail -n", "tail -F", "head -n",
    "cat -n", "journalctl -u", "journalctl -f", "journalctl -xe", "kill -9", "kill -15", "killall -9", "pkill -f",
    "pkill -n", "useradd", "usermod", "userdel", "passwd", "groupadd", "groupdel", "groups", "sudo", "su", "id",
    "who", "mount", "umount", "fdisk", "parted", "mkfs.ext4", "mkfs.xfs", "fsck", "tar -xzf", "tar -cjf", "tar -xjf",
    "gzip -d", "gunzip", "unzip -o", "unzip -d", "mysql", "psql", "mongosh", "redis-cli", "sqlite3", "apt-get",
    "apt", "yum", "dnf", "zypper", "apt-get install", "apt-get update", "apt-get upgrade", "yum install",
    "yum update", "dnf install", "gh", "gh auth", "gh repo", "gh issue", "gh pr", "gh auth login", "gh auth logout",
    "gh repo clone", "gh repo create", "gh issue list", "gh issue create", "gh issue view", "gh pr list",
    "gh pr create", "gh pr checkout", "kubectl", "kubectl get", "kubectl describe", "kubectl apply",
    "kubectl delete", "kubectl create", "kubectl edit", "kubectl logs", "kubectl exec", "kubectl port-forward",
    "kubectl scale", "kubectl rollout", "terraform", "terraform init", "terraform plan", "terraform apply",
    "terraform destroy", "terraform validate", "terraform fmt", "terraform show", "terraform output", "ansible",
    "ansible-playbook", "ansible-galaxy", "ansible all", "ansible localhost", "ansible-inventory", "helm",
    "helm install", "helm upgrade", "helm uninstall", "helm repo", "helm search", "helm list", "openssl",
    "openssl genrsa", "openssl req", "openssl x509", "ssh-keygen", "ssh-copy-id", "rsync", "rsync -avz", "rsync -e",
    "screen -S", "screen -r", "screen -X", "tmux new", "tmux attach", "tmux kill-session",
};

}  // namespace

// Each entry is compared with the whole first word, so it must be a single word without white
// space; one with a blank in it could not match. "ls -l" and "ls" followed by a tab are both
// admitted through "ls", but "lsof" and "/bin/ls" are not. A base command admits whatever
// arguments follow it. Taking "git push" out of the patterns therefore changes nothing while "git"
// stands here, and narrowing a program to some of its subcommands means removing its base entry as
// well.
std::span<const std::string_view> baseCommands() { return kBaseCommands; }
// An entry may hold several words, and it matches the line exactly or up to a following blank.
// "apt" admits "apt update" but not "aptitude update", whose fourth character is no blank. Only
// the space character counts: "kubectl", a tab and "get" match no pattern, and since "kubectl" is
// no base command that line is refused. A short entry covers the longer ones that continue it with
// a blank, so "gh" already admits what "gh pr list" does, and removing only the longer entry shuts
// nothing out. Matching respects case and spacing, so "docker  ps" with two blanks is not found
// through "docker ps".
std::span<const std::string_view> commandPatterns() { return kCommandPatterns; }

}  // namespace orbilune::service::skill::tools
